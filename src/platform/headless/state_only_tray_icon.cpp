#include "platform/tray_icon.h"

namespace mv {

void StateOnlyTrayIcon::show(std::string_view tip) {
  if (shown_) return;
  shown_ = true;
  tip_.assign(tip);
  ++adds_;
}

void StateOnlyTrayIcon::remove() {
  if (!shown_) return;
  shown_ = false;
  ++removals_;
}

bool StateOnlyTrayIcon::poll_click(TrayClick& click) {
  // Clicks on an icon that is not there never happen.
  if (clicks_.empty()) return false;
  click = clicks_.front();
  clicks_.pop_front();
  return shown_;
}

}  // namespace mv
