#pragma once
// The notification-area icon of the main window: shown with a tip, removed, and the player's
// clicks on it. Desktops without a notification area keep only the state (no icon appears).
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace mv {

enum class TrayClick : uint8_t { left_down, double_click, right_up };

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // Shows the icon with this tip (CP932); showing it again changes nothing.
  virtual void show(std::string_view tip) = 0;
  virtual void remove() = 0;
  virtual bool shown() const = 0;
  // The next click on the icon; false when none is pending.
  virtual bool poll_click(TrayClick& click) = 0;
};

// The icon as state only: what a desktop without a tray shows, and what tests drive. Tests
// inject clicks and count how often the icon was really added and removed.
class StateOnlyTrayIcon final : public TrayIcon {
 public:
  void show(std::string_view tip) override;
  void remove() override;
  bool shown() const override { return shown_; }
  bool poll_click(TrayClick& click) override;

  // ---- for tests ----
  void push_click(TrayClick click) { clicks_.push_back(click); }
  const std::string& tip() const { return tip_; }
  int adds() const { return adds_; }
  int removals() const { return removals_; }

 private:
  bool shown_ = false;
  std::string tip_;
  std::deque<TrayClick> clicks_;
  int adds_ = 0, removals_ = 0;
};

}  // namespace mv
