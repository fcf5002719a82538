/*
 * Commands 11 and 12 reach files only through game_places, which turns a script path into
 * candidate places; find_place takes the first candidate that passes a test and that stays_inside
 * confirms lies in its folder. Command 11 runs its parts in a fixed order: preload, picture save,
 * copy, delete, run. A failed preload, save or run ends it with -1, while copy and delete fail
 * silently. Command 12 picks one subject and stores an existence flag, a size or a default program
 * in the answer variable. plan_run decides what a run would start without starting it.
 */
#include "services/file_commands.h"

#include <algorithm>
#include <array>

#include "common/error_report.h"
#include "graphics/display_object.h"
#include "graphics/display_tree.h"
#include "graphics/graphics_commands.h"
#include "host/engine_records.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/launcher.h"
#include "platform/text_codec.h"
#include "resource/file_access.h"
#include "script/arguments.h"
#include "script/compiled_set.h"
#include "script/interpreter.h"
#include "script/named_tree.h"
#include "script/variables.h"
#include "services/command_line_split.h"
#include "services/game_paths.h"
#include "services/image_file_writer.h"

namespace mv {
namespace {

// Argument ids of command 11.
enum OperationArg {
  kFile = 0, kDestination = 1, kDirectory = 2, kCopy = 3, kDelete = 4, kRun = 5, kParameters = 6,
  kObject = 7, kObjectNumber = 8, kAsBmp = 9, kAsPng = 10, kPreload = 11
};
// Argument ids of command 12: 0 to 3 name the subject, 4 to 6 choose the question, and 7 is the
// variable for the answer.
enum QueryArg { kAboutDirectory = 0, kAboutFile = 1, kAboutImage = 2, kAboutSound = 3, kExists = 4, kSize = 5,
                kProgram = 6, kAnswer = 7 };

constexpr std::array<const char*, 5> kImageExtensions{".bmp", ".png", ".jpg", ".gif", ".psd"};
constexpr std::array<const char*, 2> kSoundExtensions{".ogg", ".wav"};
// Names with these extensions are preloaded as given; others are searched as images.
constexpr std::array<const char*, 7> kPreloadAsGiven{".bmp", ".png", ".jpg", ".jpeg", ".jpe", ".gif", ".avi"};
// Indexed by the configured image search codes 1 to 5, so code 1 tries ".bmp" and code 5 tries
// ".avi".
constexpr std::array<const char*, 5> kSearchExtensions{".bmp", ".png", ".jpg", ".gif", ".avi"};

bool ends_with_any(std::string_view name, const auto& extensions) {
  return std::any_of(extensions.begin(), extensions.end(), [&](const char* e) { return has_extension(name, e); });
}

// The first place of a path where `test` holds and that stays in its folder.
template <typename Test>
const GamePlace* find_place(FileSystem& fs, const std::vector<GamePlace>& places, Test test) {
  // Candidate order matters: the first acceptable place is used, even if a later one would also
  // pass.
  for (const GamePlace& place : places)
    if (test(place.name) && stays_inside(fs, place)) return &place;
  return nullptr;
}

// The place a file may be written to; null when the path is refused.
const GamePlace* writable_place(FileSystem& fs, const std::vector<GamePlace>& places) {
  // The name need not exist yet. stays_inside judges a new name by the nearest folder above it
  // that does exist.
  return find_place(fs, places, [](const std::string&) { return true; });
}

// The resource reader's lookup (compiled files, preloaded files, packs, loose files) under the
// path rules; a loose file must stay in the game folder. The name found is `found`.
bool locate_resource(Engine& engine, std::string_view path, FileImage& image, std::string& found) {
  // Without a file system, a loose file is never accepted, but compiled, preloaded and packed
  // sources still are.
  FileSystem* fs = platform_files(engine);
  for (const GamePlace& place : game_places(engine, path, false)) {
    // A nonzero result means this place holds nothing, so the next place is tried.
    if (locate_file_image(engine, image, place.name, false) != 0) continue;
    if (image.source_kind == SourceKind::loose && (!fs || !stays_inside(*fs, place))) continue;
    found = place.name;
    return true;
  }
  return false;
}

// The bare name is tried first, then each extension appended in order. For example, "bg" tries
// "bg", then "bg.bmp", "bg.png" and so on.
bool resource_exists(Engine& engine, std::string_view path, const auto& extensions) {
  FileImage image;
  std::string found;
  if (locate_resource(engine, path, image, found)) return true;
  for (const char* e : extensions)
    if (locate_resource(engine, std::string(path) + e, image, found)) return true;
  return false;
}

// ---- command 11 ---------------------------------------------------------------------------

int preload(Engine& engine, const std::string& path) {
  // A full preload list makes the request do nothing while still counting as success.
  if (file_access_state(engine).preloaded.size() >= FileAccessState::kMaxPreloaded) return 0;
  FileImage image;
  std::string found;
  bool located = false;
  if (ends_with_any(path, kPreloadAsGiven)) {
    located = locate_resource(engine, path, image, found);
  } else {
    // Codes outside 1 to 5 are skipped. An order of {2, 1} tries "name.png", then "name.bmp".
    for (uint8_t code : script_set(engine).config.image_search_order) {
      if (code < 1 || code > 5) continue;
      if ((located = locate_resource(engine, path + kSearchExtensions[code - 1], image, found))) break;
    }
  }
  if (!located) {
    report_error(engine, file_error::preload_not_found, false, {ErrorValue(path)});
    return -1;
  }
  if (load_file_image(engine, image, found, false, false) != 0) return -1;  // reported
  // The preloaded entry is keyed by the name actually found, extension included, not by the
  // script's path.
  add_preloaded_file(engine, found, content_type_for_name(found), std::move(image.data));
  return 0;
}

// Always returns -1; the box appears only when the platform provides dialogs.
int file_create_error(Engine& engine) {
  if (Dialogs* dialogs = platform_dialogs(engine)) dialogs->show_message(kFileCreateError, "");
  return -1;
}

int save_image(Engine& engine, const ArgumentSlots& a, const std::string& path) {
  std::string object_path;
  // A negative kind ends the command without looking for the object.
  const int kind = resolve_display_path(engine, object_name(a, kObject, kObjectNumber), object_path);
  if (kind < 0) return -1;
  const DisplayObject* object = display_object_of(find_node(engine, object_trees(engine).display.get(), object_path, kind));
  if (!object) {
    report_error(engine, file_error::no_object, true, {current_command_name(engine), object_path});
    return -1;
  }
  // BMP only when argument 9 is 1 and argument 10 is not 1; when both are given, the picture is
  // PNG.
  return write_object_image(engine, *object, path, a.value_or(kAsBmp, 0) == 1 && a.value_or(kAsPng, 0) != 1);
}

}  // namespace

// With bmp set, "shot" becomes "shot.bmp", but "shot.png" becomes "shot.png.bmp". Only the first
// write place that stays inside its folder is used. A refused path, a failed encoding and a failed
// write all end in the same box.
int write_object_image(Engine& engine, const DisplayObject& object, std::string_view path, bool bmp) {
  const char* extension = bmp ? ".bmp" : ".png";
  const std::string file = has_extension(path, extension) ? std::string(path) : std::string(path) + extension;
  FileSystem* fs = platform_files(engine);
  const std::vector<GamePlace> places = game_places(engine, file, true);
  const GamePlace* place = fs ? writable_place(*fs, places) : nullptr;
  if (!place) return file_create_error(engine);
  // An object without pixels has no picture to write: as a file that cannot be made.
  std::vector<uint8_t> bytes;
  if (!(bmp ? encode_object_bmp(object, bytes) : encode_object_png(object, bytes))) return file_create_error(engine);
  // fs is non-null here, because place can only be set when fs is.
  if (fs->replace_file(place->name, bytes.data(), bytes.size()) != 0) return file_create_error(engine);
  return 0;
}

namespace {

// Copies a file over whatever the destination holds; a failure is not reported.
void copy_file(Engine& engine, const std::string& from, const std::string& to) {
  // The source must be an existing file; the destination only has to be a writable place inside
  // its folder.
  FileSystem* fs = platform_files(engine);
  if (!fs) return;
  const std::vector<GamePlace> sources = game_places(engine, from, false);
  const GamePlace* source = find_place(*fs, sources, [fs](const std::string& n) { return fs->is_file(n); });
  const std::vector<GamePlace> destinations = game_places(engine, to, true);
  const GamePlace* destination = writable_place(*fs, destinations);
  if (!source || !destination) return;
  std::unique_ptr<ReadFile> in = fs->open_read(source->name);
  const int64_t size = in ? in->size() : -1;
  // A missing file or an unreadable size (negative), or a size above half of SIZE_MAX, abandons
  // the copy.
  if (size < 0 || uint64_t(size) > SIZE_MAX / 2) return;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // A short read abandons the copy, and the result of replace_file is not checked.
  if (in->read(bytes.data(), bytes.size()) != bytes.size()) return;
  fs->replace_file(destination->name, bytes.data(), bytes.size());
}

// Removes a save file (".sd" appended unless given) and an empty folder.
void delete_files(Engine& engine, const ArgumentSlot* file, const ArgumentSlot* directory) {
  FileSystem* fs = platform_files(engine);
  if (!fs) return;
  if (file) {
    // The slot's raw text is normalized here, separately from the caller's path.
    std::string name = normalize_command_path(file->text);
    // "data" becomes "data.sd", while "data.sd" is kept as it is.
    if (!has_extension(name, ".sd")) name += ".sd";
    const std::vector<GamePlace> places = game_places(engine, name, true);
    // Only an existing file in the first matching place is removed.
    if (const GamePlace* p = find_place(*fs, places, [fs](const std::string& n) { return fs->is_file(n); }))
      fs->remove_file(p->name);
  }
  if (directory) {
    const std::vector<GamePlace> places = game_places(engine, normalize_command_path(directory->text), true);
    if (const GamePlace* p = find_place(*fs, places, [fs](const std::string& n) { return fs->is_directory(n); }))
      fs->remove_directory(p->name);
  }
}

// A program plan takes precedence over an open target. An empty plan, a missing launcher or
// desktop, or a start that fails all report cannot_run with the script's path.
int run(Engine& engine, const std::string& path, std::string_view parameters) {
  const RunPlan plan = plan_run(engine, path, parameters);
  bool started = false;
  if (!plan.program.empty()) {
    if (Launcher* launcher = platform_launcher(engine)) started = launcher->start_detached(plan.program);
  } else if (!plan.open.empty()) {
    if (Desktop* desktop = platform_desktop(engine)) started = desktop->open(plan.open);
  }
  if (started) return 0;
  report_error(engine, file_error::cannot_run, false, {ErrorValue(path)});
  return -1;
}

// Every part except delete needs argument 0. Delete can act on the folder alone.
int8_t file_operation(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlots& a = argument_slots(engine);
  const ArgumentSlot* file = a.find(kFile);
  const std::string path = file ? normalize_command_path(file->text) : std::string();
  if (file && a.has(kPreload) && preload(engine, path) != 0) return -1;
  if (file && a.has(kObject) && save_image(engine, a, path) != 0) return -1;
  // Copying needs both the copy flag and a destination.
  if (file && a.has(kCopy) && a.has(kDestination))
    copy_file(engine, path, normalize_command_path(a.find(kDestination)->text));
  if (a.has(kDelete)) delete_files(engine, file, a.find(kDirectory));
  if (file && a.has(kRun)) {
    const ArgumentSlot* parameters = a.find(kParameters);
    if (run(engine, path, parameters ? std::string_view(parameters->text) : std::string_view()) != 0) return -1;
  }
  return 0;
}

// ---- command 12 ---------------------------------------------------------------------------

bool exists(Engine& engine, int subject, const std::string& path) {
  FileSystem* fs = platform_files(engine);
  if (subject == kAboutDirectory) {
    const std::vector<GamePlace> places = game_places(engine, path, false);
    // A folder counts only when it exists and stays inside its folder; with no file system, the
    // answer is false.
    return fs && find_place(*fs, places, [fs](const std::string& n) { return fs->is_directory(n); });
  }
  if (subject == kAboutImage) return resource_exists(engine, path, kImageExtensions);
  if (subject == kAboutSound) return resource_exists(engine, path, kSoundExtensions);
  // A file subject is looked up only by its bare name, with no extensions added.
  return resource_exists(engine, path, std::array<const char*, 0>{});
}

// The size on disk of a file subject; 0 for anything else.
int64_t file_size(Engine& engine, int subject, const std::string& path) {
  FileSystem* fs = platform_files(engine);
  if (subject != kAboutFile || !fs) return 0;
  const std::vector<GamePlace> places = game_places(engine, path, false);
  const GamePlace* p = find_place(*fs, places, [fs](const std::string& n) { return fs->is_file(n); });
  std::unique_ptr<ReadFile> in = p ? fs->open_read(p->name) : nullptr;
  const int64_t size = in ? in->size() : 0;
  // A negative size is reported as 0.
  return size > 0 ? size : 0;
}

// The program that opens a file by default (CP932 host path); empty when none.
std::string default_program(Engine& engine, const std::string& path) {
  FileSystem* fs = platform_files(engine);
  Desktop* desktop = platform_desktop(engine);
  if (!fs || !desktop) return {};
  const std::vector<GamePlace> places = game_places(engine, path, false);
  const GamePlace* p = find_place(*fs, places, [fs](const std::string& n) { return fs->is_file(n); });
  if (!p) return {};
  const std::string real = fs->real_path(p->name);
  // The host path is CP932. It is converted to UTF-8 for the desktop, and the program's name is
  // converted back to CP932 for the game.
  return real.empty() ? std::string() : utf8_to_cp932(desktop->default_program(cp932_to_utf8(real)));
}

int8_t file_query(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlots& a = argument_slots(engine);
  const ArgumentSlot* answer = a.find(kAnswer);
  if (!answer) return 0;
  int subject = -1;
  // The highest subject id present wins: given both 1 and 2, the subject is the image.
  for (int id = kAboutDirectory; id <= kAboutSound; ++id)
    if (a.has(id)) subject = id;
  const std::string path = subject >= 0 ? normalize_command_path(a.find(subject)->text) : std::string();
  if (a.has(kExists)) {
    // Stored as 1 or 0. With no subject, the answer is 0.
    store_number_result(engine, answer->variable, answer->element, subject >= 0 && exists(engine, subject, path));
  } else if (a.has(kSize)) {
    store_number_result(engine, answer->variable, answer->element, file_size(engine, subject, path));
  } else if (a.has(kProgram)) {
    VariableRecord* var = variable_record(engine, answer->variable);
    if (!var) {
      report_error(engine, kErrorNoVariable, true, {ErrorValue(int32_t(answer->variable))});
      return -1;
    }
    // A folder subject, no subject, or a non-text answer variable clears the element instead of
    // storing a name.
    if (subject == kAboutDirectory || subject < 0 || var->type != VariableType::text)
      clear_variable_element(engine, answer->variable, answer->element);
    else
      store_text_element(engine, answer->variable, answer->element, default_program(engine, path));
  }
  return 0;
}

}  // namespace

std::string web_address(std::string_view normalized_path) {
  std::string url(normalized_path);
  std::replace(url.begin(), url.end(), '\\', '/');
  for (const char* scheme : {"http://", "https://", "mailto:"}) {
    const std::string_view s(scheme);
    if (url.size() > s.size() && url.compare(0, s.size(), s) == 0) return url;
  }
  return {};
}

// Web addresses are planned before the file system is consulted, so they can open even without
// one. Any other target must be an existing file or folder inside the game's folders.
RunPlan plan_run(Engine& engine, std::string_view path_text, std::string_view parameters) {
  RunPlan plan;
  const std::string path = normalize_command_path(path_text);
  const std::string url = web_address(path);
  if (!url.empty()) {
    plan.open = cp932_to_utf8(url);
    return plan;
  }
  FileSystem* fs = platform_files(engine);
  if (!fs) return plan;
  if (has_extension(path, ".exe")) {
    // The game's own program, built for this system, carries the name without ".exe".
    const std::vector<GamePlace> places = game_places(engine, path.substr(0, path.size() - 4), false);
    const GamePlace* p = find_place(*fs, places, [fs](const std::string& n) { return fs->is_file(n); });
    const std::string real = p ? fs->real_path(p->name) : std::string();
    if (real.empty()) return plan;
    plan.program.push_back(cp932_to_utf8(real));
    // Each parameter is split as the header describes and converted from CP932 to UTF-8.
    for (const std::string& argument : split_command_line(parameters)) plan.program.push_back(cp932_to_utf8(argument));
    return plan;
  }
  const std::vector<GamePlace> places = game_places(engine, path, false);
  const GamePlace* p =
      find_place(*fs, places, [fs](const std::string& n) { return fs->is_file(n) || fs->is_directory(n); });
  if (p) plan.open = cp932_to_utf8(fs->real_path(p->name));
  return plan;
}

// Binds the file command to 11 and the file query to 12.
void register_file_commands(Engine& engine) {
  register_command(engine, 11, file_operation);
  register_command(engine, 12, file_query);
}

}  // namespace mv
