#include "host/headless_runner.h"

#include <cmath>
#include <cstdio>

#include "graphics/composer.h"
#include "graphics/display_tree.h"
#include "graphics/presentation.h"
#include "graphics/video_window.h"
#include "host/command_registry.h"
#include "host/engine.h"
#include "host/engine_window.h"
#include "host/frame_loop.h"
#include "host/host_state.h"
#include "host/input.h"
#include "platform/text_codec.h"
#include "resource/file_access.h"
#include "script/compiled_set.h"
#include "script/errors.h"
#include "script/startup.h"
#include "script/variables.h"
#include "text/font_list.h"
#include "sound/sound_system.h"

namespace mv {
namespace {

void append_json_string(std::string& out, std::string_view utf8) {
  out += '"';
  for (unsigned char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += char(c);
        }
    }
  }
  out += '"';
}

void append_real(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  out += buf;
}

// The window part of a headless start-up: window 0 is prepared with its screen object as in a
// windowed run, but no window is made for it, so frames compose its screen and hand it to no one.
int prepare_headless_windows(Engine& engine) {
  prepare_main_window(engine);
  attach_window_screens(engine);
  return 0;
}

const char* end_name(RunEnd end) {
  switch (end) {
    case RunEnd::command: return "command";
    case RunEnd::error: return "error";
    case RunEnd::frames: return "frames";
  }
  return "command";
}

}  // namespace

RunOutcome finish_run(Engine& engine, uint64_t frames, bool limit_reached) {
  RunOutcome out;
  out.frames = frames;
  // A stop with a report behind it is an error; the end command and a closed window are not.
  if (engine.stop && !engine.end_requested && !engine.error_report->numbers.empty()) {
    out.end = RunEnd::error;
    out.exit_status = 1;
  } else if (limit_reached && !engine.stop && !engine.end_requested) {
    out.end = RunEnd::frames;
  }
  return out;
}

int start_engine(Engine& engine, int (*open_windows)(Engine&)) {
  init_script_tables(engine);
  enumerate_fonts(engine);
  probe_folder_writable(engine);
  if (load_startup_config(engine) != 0) return 1;
  if (create_startup_display_tree(engine, engine.scripts->config.width, engine.scripts->config.height) != 0) return 1;
  if (open_windows && open_windows(engine) != 0) return 1;
  create_script_tree(engine);
  engine.frame->frame_counter = 0;
  reset_frame_pacing(engine);
  if (start_scripts(engine) != 0) {
    // The start-up failed: the run ends here.
    engine.stop = true;
    return 1;
  }
  engine.host->start_ms = engine.platform.clock ? engine.platform.clock->now_ms() : 0;
  // Windowed runs tick the sound on a thread; headless runs from the frames, on the clock.
  start_sound(engine, engine.frame->windowed ? SoundTicks::thread : SoundTicks::frames);
  return 0;
}

RunOutcome run_headless(Engine& engine, const HeadlessLimits& limits) {
  engine.host->window_active = true;
  engine.presentation->compose = compose_window_screen;
  engine.frame->composes = true;
  if (start_engine(engine, prepare_headless_windows) != 0) {
    RunOutcome out;
    out.end = RunEnd::error;
    out.exit_status = 1;
    return out;
  }
  uint64_t frames = 0;
  bool limit_reached = true;
  while (limits.frame_limit < 0 || frames < uint64_t(limits.frame_limit)) {
    if (frames == 0 && limits.on_first_pass) limits.on_first_pass();
    // A click for scripts that wait for one: down for one frame, then up again.
    if (limits.click_every > 0) {
      const uint64_t every = uint64_t(limits.click_every);
      advance_key(*engine.host, 1, frames % every == every - 1);
    }
    bool end = run_frame(engine);
    ++frames;
    if (end) {
      limit_reached = false;
      break;
    }
  }
  // The video window goes before the sound it may feed.
  close_video_window(engine);
  stop_sound(engine);
  RunOutcome out = finish_run(engine, frames, limit_reached);
  // As a window shows the last pass before it closes, the screens take in what it drew.
  if (engine.windows->windows[0].state == 1) redraw_windows(engine);
  return out;
}

std::string variables_json(Engine& engine, const RunOutcome& outcome) {
  std::string out = "{\"end\": \"";
  out += end_name(outcome.end);
  out += "\", \"frames\": " + std::to_string(outcome.frames) + ", \"variables\": {";
  bool first = true;
  for (size_t n = kFirstScriptVariable; n < engine.variables.size(); ++n) {
    const VariableRecord& v = engine.variables[n];
    const char* type = v.type == VariableType::integer ? "integer"
                       : v.type == VariableType::real  ? "real"
                       : v.type == VariableType::text  ? "text"
                                                       : nullptr;
    if (!type) continue;
    out += first ? "\n  \"" : ",\n  \"";
    first = false;
    out += std::to_string(n) + "\": {\"type\": \"" + type + "\", \"dims\": [";
    for (int d = 0; d < v.dimension_count && d < 8; ++d) {
      if (d) out += ", ";
      out += std::to_string(v.dimensions[d]);
    }
    out += "], \"values\": [";
    int64_t count = v.element_count;
    for (int64_t i = 0; i < count; ++i) {
      if (i) out += ", ";
      if (v.type == VariableType::integer) {
        out += size_t(i) < v.integers.size() ? std::to_string(v.integers[size_t(i)]) : "0";
      } else if (v.type == VariableType::real) {
        append_real(out, size_t(i) < v.reals.size() ? v.reals[size_t(i)] : 0.0);
      } else {
        append_json_string(out, size_t(i) < v.texts.size() ? cp932_to_utf8(v.texts[size_t(i)]) : std::string());
      }
    }
    out += "]}";
  }
  out += first ? "}}\n" : "\n}}\n";
  return out;
}

}  // namespace mv
