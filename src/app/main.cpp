#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "devsupport/compiler_link.h"
#include "graphics/display_object.h"
#include "graphics/screenshot.h"
#include "host/command_line.h"
#include "host/engine.h"
#include "host/engine_main.h"
#include "host/engine_window.h"
#include "host/exe_trailer.h"
#include "host/headless_runner.h"
#include "host/host_state.h"
#include "host/screen_saver.h"
#include "host/scripted_answers.h"
#include "host/start_engine.h"
#include "host/window_runner.h"
#include "platform/instance_lock.h"
#include "platform/launcher.h"
#include "platform/preview_host.h"
#include "platform/desktop.h"
#include "platform/font_source.h"
#include "platform/audio_device.h"
#include "platform/user_cache.h"
#include "platform/sdl/sdl_window_system.h"
#include "platform/sdl/sdl_clipboard.h"
#include "resource/pack_archive.h"
#include "platform/text_codec.h"
#include "script/compiled_set.h"
#include "sound/sound_system.h"
#include "sound/wav_writer.h"

namespace {

// --list GAME_DIR: loads the compiled script set of a game folder and prints what it holds.
int list_script_set(const char* game_dir) {
  mv::SystemClock clock;
  mv::HeadlessDialogs dialogs(true);
  mv::DiskFileSystem files(game_dir);
  mv::HeadlessDisplay display;
  mv::Engine engine({&clock, &dialogs, &files, &display});

  // The start-up order: error texts first, so that every later report has its text.
  if (mv::load_error_texts(engine) != 0 || mv::load_command_table(engine) != 0 ||
      mv::load_script_header(engine) != 0 || mv::load_script_list(engine) != 0 ||
      mv::load_declarations(engine) != 0 || mv::load_label_table(engine) != 0 ||
      mv::load_startup_config(engine) != 0)
    return 1;

  const mv::ScriptSet& set = *engine.scripts;
  std::printf("commands: %zu\n", set.commands.size());
  std::printf("variables: %d (highest %d), project value %d\n", int(engine.variables.size()), set.highest_variable,
              set.project_value);
  std::printf("scripts: %zu\n", set.script_names.size());
  for (size_t i = 0; i < set.script_names.size(); ++i)
    std::printf("  %5zu %s\n", i, mv::cp932_to_utf8(set.script_names[i]).c_str());
  std::printf("labels: %zu\n", set.labels.size());
  std::printf("declarations: %zu bytes\n", set.declarations.size());
  std::printf("error texts: %zu\n", set.error_numbers.size());
  const mv::StartupConfig& c = set.config;
  std::printf("screen: %d x %d\n", c.width, c.height);
  std::printf("title: %s\n", mv::cp932_to_utf8(c.title).c_str());
  std::printf("frame thread: %d, debug: %d, sound: %d, resizable: %d, window frame: %d\n", c.frame_thread_mode,
              c.debug_mode, c.sound_enabled, c.resizable_frame, c.window_frame);
  std::printf("image order: %d %d %d %d %d, sound order: %d %d\n", c.image_search_order[0], c.image_search_order[1],
              c.image_search_order[2], c.image_search_order[3], c.image_search_order[4], c.sound_search_order[0],
              c.sound_search_order[1]);
  return 0;
}

// Writes a whole file on the host, or to standard output for "-" (opening /dev/stdout instead
// would truncate a file that standard output is redirected to); false when it cannot.
bool write_output(const std::string& path, const void* bytes, size_t size) {
  if (path == "-") return std::fwrite(bytes, 1, size, stdout) == size && std::fflush(stdout) == 0;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// The installed fonts; without them the text leaves no ink.
std::unique_ptr<mv::FontSource> open_fonts() {
  std::string error;
  std::unique_ptr<mv::FontSource> fonts = mv::open_system_fonts(&error);
  if (!fonts) std::fprintf(stderr, "mvengine: no fonts: %s\n", error.c_str());
  return fonts;
}

// Benchmarks ask for moments of the start on the monotonic clock, to measure it from outside the
// process: the first script pass (the first instruction executes in it) and window 0's first
// present.
void report_moment(const char* what) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                .count();
  std::fprintf(stderr, "%s %lld\n", what, static_cast<long long>(ns));
}
void report_first_pass() { report_moment("first-instruction-ns"); }
void report_first_present() { report_moment("first-present-ns"); }

// Resources first: an archive appended to this executable, the archives of the game folder,
// then, unless the game runs from release data, the script compiler's files. 0 or 1.
int open_resources(mv::Engine& engine, const mv::EngineOptions& options,
                   std::unique_ptr<mv::DiskFileSystem>& project_files) {
  engine.packs->release_mode = options.release;
  // Scripts see the folder and their command line in CP932, the folder ending in '/'.
  engine.host->game_directory = mv::utf8_to_cp932(options.game_dir);
  if (engine.host->game_directory.empty() || engine.host->game_directory.back() != '/')
    engine.host->game_directory += '/';
  engine.host->arguments.clear();
  for (const std::string& a : options.game_arguments) engine.host->arguments.push_back(mv::utf8_to_cp932(a));
  mv::ReadExeTrailer(engine);
  if (mv::build_pack_index(engine) != 0) return 1;
  if (!engine.packs->release_mode) {
    // The one-time set-up runs while the compiler works.
    if (mv::StartCompilerLink(engine, [&engine] { mv::prepare_fixed_tables(engine); }) != 0) return 1;
    // The compiler names the project folder; resources are read from there on.
    if (!engine.compiler_link->project_directory.empty()) {
      project_files = std::make_unique<mv::DiskFileSystem>(engine.compiler_link->project_directory);
      engine.platform.files = project_files.get();
    }
  }
  return 0;
}

// What the run leaves behind: the variables and the screen, as the options ask.
int write_exit_files(mv::Engine& engine, const mv::EngineOptions& options, const mv::RunOutcome& outcome) {
  int status = outcome.exit_status;
  auto failed = [&](const std::string& path) {
    std::fprintf(stderr, "mvengine: cannot write %s\n", path.c_str());
    if (status == 0) status = 1;
  };
  if (!options.dump_vars.empty()) {
    std::string json = mv::variables_json(engine, outcome);
    if (!write_output(options.dump_vars, json.data(), json.size())) failed(options.dump_vars);
  }
  if (!options.screenshot.empty()) {
    std::vector<uint8_t> png;
    if (!mv::encode_screen_png(engine, png) || !write_output(options.screenshot, png.data(), png.size()))
      failed(options.screenshot);
  }
  if (!options.audio_out.empty()) {
    int32_t rate = 44100;
    std::vector<int16_t> mix = mv::take_sound_recording(engine, &rate);
    std::vector<uint8_t> wav = mv::encode_wav16(mix, 2, rate);
    if (!write_output(options.audio_out, wav.data(), wav.size())) failed(options.audio_out);
  }
  return status;
}

// The --answers list (checked when the options were read), its texts in CP932.
void give_answers(mv::Engine& engine, const mv::EngineOptions& options, bool unattended) {
  std::vector<mv::ScriptedAnswer> list;
  std::string error;
  if (!options.answers.empty()) mv::parse_scripted_answers(options.answers, list, error);
  for (mv::ScriptedAnswer& a : list) a.text = mv::utf8_to_cp932(a.text);
  mv::set_scripted_answers(engine, std::move(list), unattended);
}

mv::GameEnd run_headless_game(const mv::EngineOptions& options, std::unique_ptr<mv::FontSource> fonts) {
  mv::VirtualClock clock;
  mv::HeadlessDialogs dialogs(true);
  mv::DiskFileSystem files(options.game_dir);
  mv::HeadlessDisplay display;
  // The mix is rendered in memory up to each sound tick of the virtual clock.
  mv::MemoryAudioDevice audio;
  // No user: the editor is not started, only named on stderr.
  mv::RecordingLauncher launcher;
  mv::PlatformServices services{&clock, &dialogs, &files, &display};
  services.audio = &audio;
  services.fonts = fonts.get();
  services.launcher = &launcher;
  // The clipboard of a run without a desktop lasts as long as the run.
  mv::MemoryClipboard clipboard;
  services.clipboard = &clipboard;
  // Nor are documents or links opened.
  mv::RecordingDesktop desktop;
  services.desktop = &desktop;
  mv::Engine engine(services);
  give_answers(engine, options, true);
  if (!options.audio_out.empty()) mv::record_sound(engine);
  std::unique_ptr<mv::DiskFileSystem> project_files;
  if (open_resources(engine, options, project_files) != 0) return {1, false};

  mv::HeadlessLimits limits;
  limits.frame_limit = options.frame_limit;
  limits.click_every = options.click_every;
  if (std::getenv("MV_REPORT_FIRST_INSTRUCTION")) limits.on_first_pass = report_first_pass;
  mv::RunOutcome outcome = mv::run_headless(engine, limits);
  return {write_exit_files(engine, options, outcome), engine.restart_request != 0};
}

// Whether the environment names an X or Wayland display to open windows on.
bool display_named() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

// A display the engine can open windows on: an X or Wayland display, and an SDL video driver
// that draws somewhere (the dummy and offscreen drivers draw nowhere). Null otherwise.
std::unique_ptr<mv::WindowSystem> open_display(const mv::EngineOptions& options) {
  if (!display_named()) return nullptr;
  mv::SdlOptions sdl;
  sdl.scale = options.scale;
  std::string error;
  std::unique_ptr<mv::WindowSystem> windows = mv::open_sdl_window_system(sdl, &error);
  if (!windows) return nullptr;
  std::string driver = mv::sdl_video_driver();
  if (driver == "dummy" || driver == "offscreen") return nullptr;
  return windows;
}

mv::GameEnd run_windowed_game(const mv::EngineOptions& options, mv::WindowSystem& windows, mv::InstanceLock* lock,
                              std::unique_ptr<mv::FontSource> fonts) {
  mv::SdlClock clock;
  mv::SdlDialogs sdl_dialogs;
  // Unattended window runs (tests, scripted checks) answer as a headless run does, on stderr,
  // and the error dialog exits.
  mv::HeadlessDialogs quiet_dialogs(true);
  quiet_dialogs.error_dialog_exits(true);
  const char* dialog_choice = std::getenv("MV_DIALOGS");
  const bool quiet = options.no_dialogs || (dialog_choice && std::string(dialog_choice) == "headless");
  mv::Dialogs& dialogs = quiet ? static_cast<mv::Dialogs&>(quiet_dialogs) : sdl_dialogs;
  mv::DiskFileSystem files(options.game_dir);
  mv::PlatformServices services{&clock, &dialogs, &files, &windows};
  services.window_system = &windows;
  services.fonts = fonts.get();
  // No sound card: sound is off (the configuration's sound flag then reads 0).
  std::unique_ptr<mv::AudioDevice> audio = mv::open_sdl_audio_device();
  services.audio = audio.get();
  mv::PosixLauncher launcher;
  services.launcher = &launcher;
  std::unique_ptr<mv::Clipboard> clipboard = mv::open_sdl_clipboard(nullptr);
  services.clipboard = clipboard.get();
  mv::XdgDesktop desktop(launcher);
  services.desktop = &desktop;
  mv::Engine engine(services);
  give_answers(engine, options, quiet);
  if (!options.audio_out.empty()) mv::record_sound(engine);
  // The interpreter pumps events itself while the main window is inactive.
  mv::WindowEventPump pump(engine);
  engine.platform.events = &pump;
  std::unique_ptr<mv::DiskFileSystem> project_files;
  if (open_resources(engine, options, project_files) != 0) return {1, false};

  mv::WindowLimits limits;
  limits.instance_lock = lock;
  limits.frame_limit = options.frame_limit;
  limits.path = options.present;
  limits.frame_thread = options.frame_thread;
  // The presentation speed test's choice, kept in the user's cache for the next start.
  std::unique_ptr<mv::UserCache> cache = mv::open_user_cache("presentation");
  limits.present_cache = cache.get();
  limits.present_cache_tag = MV_VERSION;
  limits.present_test = options.present_test;
  // A test-only check: what the window finally shows, read back from the window system.
  if (const char* capture = std::getenv("MV_CAPTURE_WINDOW")) limits.capture_path = capture;
  if (std::getenv("MV_REPORT_FIRST_INSTRUCTION")) limits.on_first_pass = report_first_pass;
  if (std::getenv("MV_REPORT_FIRST_PRESENT")) limits.on_first_present = report_first_present;
  mv::RunOutcome outcome = mv::run_windowed(engine, limits);
  return {write_exit_files(engine, options, outcome), engine.restart_request != 0};
}

// The installed fonts, looked up on another thread while the display opens (SDL's start-up
// waits on the X server for tens of milliseconds); on this thread when no thread can start.
std::future<std::unique_ptr<mv::FontSource>> find_fonts() {
  try {
    return std::async(std::launch::async, open_fonts);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, open_fonts);
  }
}

mv::GameEnd run_game(const mv::EngineOptions& options, mv::InstanceLock* lock) {
  if (options.headless) return run_headless_game(options, open_fonts());
  std::future<std::unique_ptr<mv::FontSource>> fonts = find_fonts();
  std::unique_ptr<mv::WindowSystem> windows = open_display(options);
  if (!windows) {
    std::fprintf(stderr, "mvengine: no display: running headless\n");
    return run_headless_game(options, fonts.get());
  }
  return run_windowed_game(options, *windows, lock, fonts.get());
}

// A screen saver's preview: into the desktop's window when a display is named, else (and when
// --screenshot asks for it) the picture is written where --screenshot says, the twin a test
// compares. A handle that names no window ends at once.
int preview_screen_saver(const mv::EngineOptions& options, const std::string& executable, uint64_t window) {
  std::optional<mv::PreviewPicture> picture = mv::read_preview(executable);
  if (!picture) return 0;  // nothing to show
  mv::PicturePreviewHost twin;
  mv::X11PreviewHost desktop;
  const bool on_desktop = options.screenshot.empty() && !options.headless && display_named();
  mv::PreviewHost& host = on_desktop ? static_cast<mv::PreviewHost&>(desktop) : twin;
  switch (host.show_until_closed(window, *picture)) {
    case mv::PreviewEnd::closed: break;
    case mv::PreviewEnd::no_window:
      std::fprintf(stderr, "mvengine: preview: no window %llu\n", static_cast<unsigned long long>(window));
      return 0;
    case mv::PreviewEnd::failed:
      std::fprintf(stderr, "mvengine: preview into window %llu: no display\n", static_cast<unsigned long long>(window));
      return 0;
  }
  if (on_desktop || options.screenshot.empty()) return 0;
  mv::DisplayObject image;
  if (!mv::allocate_pixels(image, twin.shown.width, twin.shown.height)) return 1;
  for (int32_t y = 0; y < twin.shown.height; ++y) {
    uint8_t* row = image.row_from_top(y);
    const uint8_t* src = twin.shown.rgb.data() + size_t(y) * size_t(twin.shown.width) * 3;
    for (int32_t x = 0; x < twin.shown.width; ++x) {
      row[4 * x] = src[3 * x + 2];
      row[4 * x + 1] = src[3 * x + 1];
      row[4 * x + 2] = src[3 * x];
      row[4 * x + 3] = 255;
    }
  }
  std::vector<uint8_t> png;
  if (!mv::encode_png_rgb(image, png) || !write_output(options.screenshot, png.data(), png.size())) return 1;
  return 0;
}

// The engine's own executable as a real path.
std::string own_executable() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::canonical("/proc/self/exe", ec);
  return ec ? std::string("/proc/self/exe") : p.string();
}

}  // namespace

// The engine executable: exit status 0 ended normally, 1 stopped by an error, 2 usage error.
int main(int argc, char** argv) {
  mv::EngineOptions options;
  std::string error;
  if (mv::parse_engine_options(argc, argv, options, error) != 0) {
    std::fprintf(stderr, "mvengine: %s\n%s", error.c_str(), mv::engine_usage());
    return 2;
  }
  if (options.help) {
    std::printf("%s", mv::engine_usage());
    return 0;
  }
  if (options.version) {
    std::printf("mvengine %s\n", MV_VERSION);
    return 0;
  }
  if (options.list) return list_script_set(options.list_dir.c_str());

  mv::MainServices services;
  services.executable = own_executable();
  // Headless runs (asked for, or for want of a display) take no lock: they never meet a player
  // who started the game twice.
  const bool windowed = !options.headless && display_named();
  std::unique_ptr<mv::PosixInstanceLocks> locks;
  if (windowed) services.locks = (locks = std::make_unique<mv::PosixInstanceLocks>()).get();
  mv::PosixLauncher launcher;
  if (windowed) services.launcher = &launcher;
  mv::HeadlessDialogs quiet_dialogs(true);
  mv::SdlDialogs sdl_dialogs;
  services.dialogs = !windowed || options.no_dialogs ? static_cast<mv::Dialogs*>(&quiet_dialogs) : &sdl_dialogs;
  services.run = run_game;
  services.preview = [&](const mv::EngineOptions& o, uint64_t window) {
    return preview_screen_saver(o, services.executable, window);
  };
  return mv::EngineMain(options, services);
}
