#pragma once

namespace mv {

// Delivers the window system's pending events to the host (which updates the engine's
// window-active and input state). A headless host has none.
class EventPump {
 public:
  virtual ~EventPump() = default;
  // Handles every pending event; false when the application was asked to quit.
  virtual bool pump() = 0;
};

}  // namespace mv
