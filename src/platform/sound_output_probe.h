#pragma once
// Whether any sound output can be there: a sound server's socket, an ALSA configuration of the
// user's or the machine's own (it may lead anywhere), a sound card, or an OSS device. Without
// all of them every audio driver but the silent one fails, and trying ALSA first costs up to
// 100 ms of start-up (its device watcher is joined on the way out, and it sleeps in steps of
// 100 ms).
#include <functional>
#include <string>
#include <string_view>

namespace mv {

struct SoundOutputFacts {
  std::function<const char*(const char*)> environment;  // null for an unset variable
  std::function<bool(const std::string&)> exists;       // a path exists
  std::string_view cards;                               // the text of /proc/asound/cards
  unsigned user_id = 0;
};

bool sound_output_possible(const SoundOutputFacts& facts);

// The same on this machine.
bool sound_output_possible();

}  // namespace mv
