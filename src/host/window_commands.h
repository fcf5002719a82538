#pragma once
// The window commands: 81 creates and configures windows 0 ... 3 (size, title, place, stacking,
// close mode, picture, menu name, outline, drag area, maximise box, foreground, full screen,
// minimise), 82 hides one, 83 reads a property, 69 sets the host switches. Also the drag area's
// click test and the drag the next frame starts.

namespace mv {

class Engine;

void register_window_commands(Engine& engine);

// A left click in window `index`: when the drag area is set, the click lies on it and its pixel
// there is not black, the next frame moves the window with the pointer.
void drag_area_click(Engine& engine, int index);

// The frame's part of a drag: starts moving the window the last click asked for, unless that
// window has gone meanwhile.
void run_pending_drag(Engine& engine);

}  // namespace mv
