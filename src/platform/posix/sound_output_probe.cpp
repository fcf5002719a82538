/*
 * Guesses whether sound can play by checking, in turn, a server variable, server sockets in the
 * runtime folder, system-wide sockets, sound configuration files, a sound device node and the card
 * list. The second overload gathers these facts from the real environment and files and hands them
 * to the first, which can also be fed made-up facts.
 */
#include "platform/sound_output_probe.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace mv {

bool sound_output_possible(const SoundOutputFacts& facts) {
  auto env = [&](const char* name) -> std::string {
    const char* v = facts.environment ? facts.environment(name) : nullptr;
    return v ? v : "";
  };
  // An empty path or a missing exists callback counts as absent.
  auto exists = [&](const std::string& path) { return !path.empty() && facts.exists && facts.exists(path); };
  if (!env("PULSE_SERVER").empty()) return true;
  std::string runtime = env("XDG_RUNTIME_DIR");
  // Without XDG_RUNTIME_DIR the per-user folder is built from the user id; for example, id 1000
  // gives /run/user/1000.
  if (runtime.empty()) runtime = "/run/user/" + std::to_string(facts.user_id);
  for (const char* socket : {"/pulse/native", "/pipewire-0"})
    if (exists(runtime + socket)) return true;
  if (exists("/run/pulse/native") || exists("/var/run/pulse/native")) return true;
  if (const std::string home = env("HOME"); !home.empty() && exists(home + "/.asoundrc")) return true;
  if (exists("/etc/asound.conf") || exists("/dev/dsp")) return true;
  // Each card is a line starting with its number; without cards the file says so in words.
  size_t at = 0;
  while (at < facts.cards.size()) {
    size_t end = facts.cards.find('\n', at);
    if (end == std::string_view::npos) end = facts.cards.size();
    std::string_view line = facts.cards.substr(at, end - at);
    size_t i = line.find_first_not_of(' ');
    // Leading spaces are skipped, so a line such as " 0 [x]: ..." counts as a card, while a line
    // that starts with a word does not.
    if (i != std::string_view::npos && line[i] >= '0' && line[i] <= '9') return true;
    // When the last line has no newline, end equals the size and at moves past it, which ends the
    // loop.
    at = end + 1;
  }
  return false;
}

bool sound_output_possible() {
  std::ifstream file("/proc/asound/cards");
  std::stringstream cards;
  cards << file.rdbuf();
  const std::string text = cards.str();
  SoundOutputFacts facts;
  facts.environment = [](const char* name) { return std::getenv(name); };
  facts.exists = [](const std::string& path) { return ::access(path.c_str(), F_OK) == 0; };
  facts.cards = text;
  facts.user_id = unsigned(::getuid());
  return sound_output_possible(facts);
}

}  // namespace mv
