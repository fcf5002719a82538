/*
 * Runs a modal text-entry loop over window 0 and returns what the user typed. run_input_dialog
 * lays out the dialog with the dialog font and keeps a LineEditor. Whenever something has changed,
 * it copies the window's last picture, draws the dialog over the copy, presents it and moves the
 * IME area to the caret. It then polls one event, sleeping briefly when there is none. Keys go
 * through key(), committed and composing text go to the editor, and a click on OK ends the loop as
 * Enter does. A quit event stops the engine and yields nullopt.
 */
#include "services/input_dialog.h"

#include <cstring>

#include "graphics/display_object.h"
#include "graphics/presentation.h"
#include "host/engine_records.h"
#include "host/engine_window.h"
#include "host/host_state.h"
#include "host/subsystem_state.h"
#include "platform/clock.h"
#include "platform/key_codes.h"
#include "services/clipboard_commands.h"
#include "services/input_dialog_view.h"
#include "services/line_editing.h"

namespace mv {

template <>
InputDialogState* new_state<InputDialogState>() {
  return new InputDialogState();
}
template <>
void delete_state<InputDialogState>(InputDialogState* state) noexcept {
  delete state;
}

namespace {

// These codes are compared with the event's virtual_key and used as indexes into the 256-entry
// keyboard-state array.
constexpr int kVkBack = 0x08, kVkReturn = 0x0D, kVkControl = 0x11, kVkEnd = 0x23, kVkHome = 0x24;
constexpr int kVkLeft = 0x25, kVkRight = 0x27, kVkInsert = 0x2D, kVkDelete = 0x2E, kVkShift = 0x10;
constexpr int kVkV = 0x56;
// How long the loop sleeps when the event queue is empty, so that it does not spin.
constexpr uint32_t kIdleMs = 10;

// go_on keeps the loop running, done returns the editor's text, and quit ends both the dialog and
// the run.
enum class Step { go_on, done, quit };

// One key of the edit box; Escape, like every key the box does not use, does nothing.
Step key(Engine& engine, WindowSystem& ws, LineEditor& editor, int vk) {
  // Keys that reach the window while the IME composes belong to the composition.
  if (!editor.composition().empty()) return Step::go_on;
  // keyboard_state fills one entry per key code. The code treats bit 0x80 of an entry as the key
  // being held, which is how Control and Shift are read for the two paste shortcuts.
  uint8_t keys[256] = {};
  ws.keyboard_state(keys);
  const bool control = keys[kVkControl] & 0x80, shift = keys[kVkShift] & 0x80;
  switch (vk) {
    case kVkReturn: return Step::done;
    case kVkBack: editor.backspace(); break;
    case kVkDelete: editor.erase_forward(); break;
    case kVkLeft: editor.left(); break;
    case kVkRight: editor.right(); break;
    case kVkHome: editor.home(); break;
    case kVkEnd: editor.end(); break;
    default:
      if ((control && vk == kVkV) || (shift && vk == kVkInsert)) {
        const auto& paste = input_dialog_state(engine).paste_text;
        // A paste source set in the state is used before the clipboard. An unreadable clipboard
        // pastes nothing. insert keeps only the first line and only what fits under the limit.
        editor.insert(paste ? paste() : read_clipboard_cp932(engine).value_or(std::string()));
      }
      break;
  }
  return Step::go_on;
}

}  // namespace

std::optional<std::string> run_input_dialog(Engine& engine, const InputDialogRequest& request) {
  EngineWindow& w = windows_state(engine).windows[0];
  DisplayObject* screen = w.screen;
  if (!w.handle || !screen) return std::nullopt;
  // A dialog in the first frame comes before the window would have been shown.
  if (!w.shown) show_engine_window(engine, 0);
  WindowSystem& ws = window_system(engine);
  Clock* clock = platform_clock(engine);
  DialogFontScope font_scope(engine);
  const DialogFont& font = font_scope.font();
  const InputDialogLayout layout = layout_input_dialog(font, screen->width, screen->height);
  LineEditor editor(request.default_text, request.limit);
  DisplayObject picture;
  // The dialog is drawn into its own buffer of the screen's size, so the screen's picture stays
  // untouched and can be copied again on every redraw. Drawing straight onto the screen would
  // leave the previous frame's dialog under the new one.
  if (!allocate_pixels(picture, screen->width, screen->height)) return std::nullopt;

  auto show = [&] {
    // Over the window's last picture; a screen never drawn shows black.
    const size_t bytes = size_t(screen->width) * size_t(screen->height) * 4;
    if (screen->pixels)
      std::memcpy(picture.pixels.get(), screen->pixels.get(), bytes);
    else
      std::memset(picture.pixels.get(), 0, bytes);
    draw_input_dialog(engine, font, layout, {request.caption, request.message}, editor, picture);
    if (Presenter* p = window_presenter(engine, 0)) {
      PresentRect whole;
      whole.width = picture.width;
      whole.height = picture.height;
      p->present(BottomUpImage{picture.pixels.get(), picture.width, picture.height}, &whole, 1);
    }
    const ControlRect caret = input_caret_rect(engine, font, layout, editor);
    // This runs on every redraw, so the IME candidate window follows the caret as the text changes
    // and scrolls.
    ws.start_text_input(w.handle, caret.x, caret.y, caret.width, caret.height);
  };

  Step step = Step::go_on;
  // Starts true so the first pass draws before any event arrives. Every event for window 0 sets it
  // again.
  bool dirty = true;
  while (step == Step::go_on) {
    if (dirty) show();
    dirty = false;
    WindowEvent e;
    if (!ws.poll_event(e)) {
      if (clock) clock->sleep_ms(kIdleMs);
      continue;
    }
    if (e.kind == WindowEventKind::quit) {
      step = Step::quit;
      break;
    }
    if (e.window != w.handle) continue;  // the dialog's owner is window 0: the others wait
    dirty = true;
    switch (e.kind) {
      case WindowEventKind::key_down: step = key(engine, ws, editor, e.virtual_key); break;
      case WindowEventKind::text_input:
        // A commit ends the composition. Clearing it before inserting keeps the committed text
        // from also being drawn as a composition.
        editor.set_composition("");
        editor.insert(e.text);
        break;
      case WindowEventKind::text_composition: editor.set_composition(e.text); break;
      case WindowEventKind::mouse_button_down: {
        int32_t x = 0, y = 0;
        // Only button 1 counts, and only when the pointer position, read anew from the window
        // system, lies inside the OK rectangle. Any other click only redraws.
        if (e.virtual_key == 1 && ws.pointer_position(w.handle, x, y) && layout.ok.contains(x, y)) step = Step::done;
        break;
      }
      default: break;  // exposed, activated and the rest: shown again
    }
  }
  // Text input is switched off on every way out of the loop, quit included.
  ws.stop_text_input();
  if (step == Step::quit) {
    set_stop(engine, true);
    host_state(engine).running = false;
    return std::nullopt;
  }
  // Puts the game's own picture back in place of the dialog's.
  repaint_window(engine, 0);
  return editor.text();
}

}  // namespace mv
