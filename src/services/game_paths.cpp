/*
 * Script paths are turned into file system names held to the game or save folder.
 * normalize_command_path lowers letters and unifies separators, and game_places resolves "." and
 * "..", refuses escapes and maps a leading save folder onto the real save folders. stays_inside
 * then checks the result against real paths.
 */
#include "services/game_paths.h"

#include "common/cp932.h"
#include "host/engine_records.h"
#include "platform/file_system.h"
#include "save/save_folder.h"

namespace mv {

std::string normalize_command_path(std::string_view text) {
  std::string s(text);
  // Stepping by whole characters keeps a double-byte trail byte that looks like a capital or '/'
  // unchanged.
  for (size_t i = 0; i < s.size(); i += char_length_at(s, i)) {
    if (s[i] >= 'A' && s[i] <= 'Z') s[i] = char(s[i] - 'A' + 'a');
    else if (s[i] == '/') s[i] = '\\';
  }
  return s;
}

std::vector<GamePlace> game_places(Engine& engine, std::string_view path, bool for_write) {
  const std::string text = normalize_command_path(path);
  if (!text.empty() && text[0] == '\\') return {};  // absolute, or a network share
  std::vector<std::string> parts;
  bool refused = false;
  for_each_component(text, [&](std::string_view c) {
    // "a\..\b" leaves {"b"}, while "..\x" is refused because it rises above the top.
    if (refused || c.empty() || c == ".") return;
    if (c.find(':') != std::string_view::npos) refused = true;  // a drive letter or a stream name
    else if (c != "..") parts.emplace_back(c);
    else if (parts.empty()) refused = true;
    else parts.pop_back();
  });
  if (refused) return {};
  auto join = [&](std::string prefix, size_t from) {
    for (size_t i = from; i < parts.size(); ++i) {
      if (!prefix.empty()) prefix += '\\';
      prefix += parts[i];
    }
    return prefix;
  };
  // The game's own save folder maps to folder "", so it is checked against the game folder itself.
  if (!parts.empty() && parts[0] == kGameSaveFolder) {
    std::vector<GamePlace> places;
    std::vector<std::string> folders =
        for_write ? std::vector<std::string>{save_write_folder(engine)} : save_read_folders(engine);
    for (const std::string& folder : folders) places.push_back({join(folder, 1), folder == kGameSaveFolder ? "" : folder});
    return places;
  }
  return {{join("", 0), ""}};
}

bool stays_inside(FileSystem& fs, const GamePlace& place) {
  const std::string top = fs.real_path(place.folder);
  if (top.empty()) return false;
  std::string probe = place.name;
  std::string real = fs.real_path(probe);
  // For a name that does not exist yet, each cut drops the last component until an existing
  // ancestor is found.
  while (real.empty()) {
    const size_t cut = probe.find_last_of("\\/");
    // Once no separator is left or the name is no longer than the folder, the folder itself is
    // taken.
    if (cut == std::string::npos || probe.size() <= place.folder.size()) {
      probe = place.folder;
      real = top;
      break;
    }
    probe.resize(cut);
    real = fs.real_path(probe);
  }
  if (real == top) return true;
  // The trailing '/' keeps a sibling such as "/game2" from matching a top of "/game".
  const std::string prefix = top == "/" ? top : top + "/";
  return real.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace mv
