#pragma once
// Where save files live: the folder "save" in the folder the game writes to (the project folder
// in development mode). A game installed where it cannot write (the start-up probe found the
// folder read-only) writes to the user's data folder instead:
// <data>/mvengine/<game folder name>-<CRC-32 of its real path, 8 hex digits>/save, private to
// the user; saves shipped in the game's own "save" still load.
#include <string>
#include <vector>

namespace mv {

class Engine;

inline constexpr const char* kGameSaveFolder = "save";

// The folder saves are written to (a game-folder name or an absolute one).
std::string save_write_folder(Engine& engine);
// The folders a load looks in, in order: the write folder, then the game's own "save" when it
// differs.
std::vector<std::string> save_read_folders(Engine& engine);
// Creates the write folder when it is missing: 0, or the POSIX error number of the failure.
int create_save_folder(Engine& engine);

}  // namespace mv
