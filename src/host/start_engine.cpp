#include "host/start_engine.h"

#include <algorithm>

#include "graphics/display_tree.h"
#include "graphics/video_window.h"
#include "host/command_registry.h"
#include "host/engine.h"
#include "host/engine_window.h"
#include "host/frame_loop.h"
#include "host/headless_runner.h"
#include "host/host_state.h"
#include "platform/memory_status.h"
#include "resource/file_access.h"
#include "script/compiled_set.h"
#include "script/math_command.h"
#include "script/startup.h"
#include "script/system_values.h"
#include "services/plugin_call.h"
#include "services/menu_commands.h"
#include "sound/sound_system.h"
#include "text/font_list.h"

namespace mv {

void collect_machine_facts(Engine& engine) {
  HostState& h = *engine.host;
  h.os_code = kNotWindowsCode;
  if (Display* display = engine.platform.display) {
    h.desktop_width = display->desktop_width();
    h.desktop_height = display->desktop_height();
  }
  h.desktop_depth = 32;
  MemoryStatus memory;
  if (read_memory_status(memory)) {
    h.memory_total = memory.total;
    h.memory_available = memory.available;
    h.memory_load = memory.load;
  }
  h.directx_version = kGraphicsVersion;
}

void prepare_fixed_tables(Engine& engine) {
  if (engine.host->fixed_tables_ready) return;
  init_script_tables(engine);
  seed_random(engine, engine.platform.clock ? engine.platform.clock->now_ms() : 0);
  enumerate_fonts(engine);
  engine.host->fixed_tables_ready = true;
}

int start_engine(Engine& engine, int (*open_windows)(Engine&)) {
  // Whatever fails below, the stop flag is set, so no thread that did start waits for frames.
  auto fail = [&engine] {
    engine.stop = true;
    return 1;
  };
  collect_machine_facts(engine);
  prepare_fixed_tables(engine);
  probe_folder_writable(engine);
  engine.host->folder_read_only = engine.file_access->folder_not_writable ? 1 : 0;
  if (load_startup_config(engine) != 0) return fail();
  if (engine.windows->screen_saver_build) {
    // A screen saver covers the whole desktop.
    engine.scripts->config.width = engine.host->desktop_width;
    engine.scripts->config.height = engine.host->desktop_height;
  }
  if (create_startup_display_tree(engine, engine.scripts->config.width, engine.scripts->config.height) != 0)
    return fail();
  create_menu_root(engine);
  if (open_windows && open_windows(engine) != 0) return fail();
  create_script_tree(engine);
  // Windowed runs tick the sound on a thread; headless runs from the frames, on the clock.
  open_sound_device(engine, engine.frame->windowed ? SoundTicks::thread : SoundTicks::frames);
  engine.frame->frame_counter = 0;
  reset_frame_pacing(engine);
  read_local_time(engine.host->start_time);
  if (start_scripts(engine) != 0) return fail();
  start_sound_ticks(engine);
  if (start_keep_alive_sound(engine) != 0) return fail();
  engine.host->start_ms = engine.platform.clock ? engine.platform.clock->now_ms() : 0;
  return 0;
}

void enter_exact_fit(Engine& engine) {
  if (!engine.windows->exact_fit || set_full_screen(engine, true) != 1) return;
  show_engine_window(engine, 0);
  Clock* clock = engine.platform.clock;
  if (!clock) return;
  // Slept in steps with the events handled between them; a virtual clock moves as it sleeps.
  for (uint32_t waited = 0; waited < kExactFitPauseMs;) {
    uint32_t step = std::min<uint32_t>(10, kExactFitPauseMs - waited);
    clock->sleep_ms(step);
    waited += step;
    if (engine.platform.events && !engine.platform.events->pump()) break;
  }
}

void ShutdownEngine(Engine& engine) {
  // The sound thread ends first (the frame thread has been joined by its runner); the video
  // window goes before the device it may feed.
  end_sound_ticks(engine);
  close_video_window(engine);
  close_sound_device(engine);
  remove_tray_icon(engine);
  if (engine.windows->full_screen) set_full_screen(engine, false);
  if (engine.platform.window_system) engine.platform.window_system->show_cursor(true);
  close_plugin(engine);
}

}  // namespace mv
