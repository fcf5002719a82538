#pragma once
// The file command (11: preload, save an object's picture, copy, delete, run or open) and the
// file query (12: exists, size, default program), confined to the game's own folders
// (services/game_paths.h).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

class Engine;
struct DisplayObject;

namespace file_error {
constexpr uint32_t preload_not_found = 100100;  // a file to preload does not exist
constexpr uint32_t no_object = 101250;          // the display object to save does not exist
constexpr uint32_t cannot_run = 108000;         // running or opening a file failed
}  // namespace file_error

// The box shown when a picture file cannot be made.
inline constexpr const char* kFileCreateError = "File Create Error.";

void register_file_commands(Engine& engine);

// Writes an object's picture to a game path as BMP or PNG (".bmp" or ".png" appended unless the
// path ends in it), under a temporary name renamed over the file. 0, or -1 after the "File
// Create Error." box (a refused path, an object without pixels, a failed write).
int write_object_image(Engine& engine, const DisplayObject& object, std::string_view path, bool bmp);

// What running a path (command 11, id 5) starts, before it is started: a native program with
// its arguments, or one target for the desktop's opener. Empty when nothing may run.
struct RunPlan {
  std::vector<std::string> program;  // host path and arguments (UTF-8)
  std::string open;                  // an absolute host path or a URL (UTF-8)
};
RunPlan plan_run(Engine& engine, std::string_view path, std::string_view parameters);

// The web addresses handed to the opener: http, https and mailto, '\' read back as '/'. Empty
// for anything else.
std::string web_address(std::string_view normalized_path);

}  // namespace mv
