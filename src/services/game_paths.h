#pragma once
// Where the file commands' paths may lead: a path names a file in the game folder, or with a
// first folder "save" one in the save folder; it is lower-cased and its '/' read as '\' first.
// Absolute paths, drive letters, ".." above the top and symbolic links that lead out of the
// folder are refused, so a game touches nothing of the player's but its own files.
#include <string>
#include <string_view>
#include <vector>

namespace mv {

class Engine;
class FileSystem;

// One place a path may stand for: the file system name and the folder it must stay in ("" the
// game folder, else the save folder's name).
struct GamePlace {
  std::string name;
  std::string folder;
};

// The path rule of the commands' path arguments: ASCII letters lowered, '/' turned into '\',
// double-byte characters stepped over.
std::string normalize_command_path(std::string_view text);

// The places a path stands for: one for writing (the save folder games write to); for reading
// also the game's own save folder when saves are written elsewhere. Empty when refused.
std::vector<GamePlace> game_places(Engine& engine, std::string_view path, bool for_write);

// True when the name, its symbolic links followed, lies in its folder; a name that does not
// exist yet is judged by the nearest folder above it that does.
bool stays_inside(FileSystem& fs, const GamePlace& place);

}  // namespace mv
