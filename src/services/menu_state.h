#pragma once
// What the engine keeps for menus: each window's bar, the popup and tray menus as built, the
// popup that the next frame opens, and the tray icon.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/tray_icon.h"
#include "services/menu_model.h"

namespace mv {

class Engine;

// Which menu the next frame opens.
enum class PendingMenu : uint8_t { none, popup, tray, bar };

struct MenuState {
  // One bar per engine window: building one window's bar leaves the others alone.
  std::array<MenuModel, 4> bars;
  MenuModel popup;      // command 44
  MenuModel tray_menu;  // command 75
  PendingMenu pending = PendingMenu::none;
  int32_t pending_x = 0, pending_y = 0;  // window 0 game coordinates of the popup
  int pending_window = 0, pending_title = -1;  // a bar: its window and the title clicked
  std::array<bool, 4> bar_shown{};  // the bar covers the window's top rows
  // The menu strip each window was last given (-1: to be given again), and the window it was
  // given to.
  std::array<int32_t, 4> strip_rows{};
  std::array<uint32_t, 4> strip_window{};
  std::string tray_tip;    // at most 63 bytes, cut on a character boundary
  // Used when the platform gave no tray icon.
  std::unique_ptr<StateOnlyTrayIcon> fallback_tray = std::make_unique<StateOnlyTrayIcon>();
  // Answers open menus without the player: consulted when a menu opens; a value is the chosen
  // id (0 dismisses), none lets the player choose. Unset: the command line's answers.
  std::function<std::optional<int>()> scripted_choice;
};

// The platform's tray icon, or the state-only one.
TrayIcon& tray_icon(Engine& engine);

}  // namespace mv
