/*
 * Checks sound_output_possible against a table of machines, each described by environment
 * variables, the paths that exist and the kernel's card listing, with the user id fixed at 1000.
 * The result is false only when the listing is empty or says there are no soundcards and no
 * server, socket or configuration file is found. Without XDG_RUNTIME_DIR the probe must look under
 * /run/user/1000, so another user's socket does not count. An unset HOME must not turn into a
 * root-level .asoundrc.
 */
#include "platform/sound_output_probe.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace mv {
namespace {

struct Case {
  const char* what;
  std::map<std::string, std::string> environment;
  std::set<std::string> paths;
  const char* cards;
  bool possible;
};

TEST(SoundOutputProbe, OnlyAMachineWithNowhereToPlayGoesStraightToSilence) {
  const char* no_cards = "--- no soundcards ---\n";
  const char* one_card = " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n                      HDA Intel PCH at 0xf7f10000 irq 32\n";
  const Case cases[] = {
      {"nothing at all", {}, {}, "", false},
      {"the kernel says there are no cards", {{"HOME", "/home/p"}}, {}, no_cards, false},
      {"a card", {}, {}, one_card, true},
      {"a server named in the environment", {{"PULSE_SERVER", "tcp:host"}}, {}, no_cards, true},
      {"the user's pulse socket", {{"XDG_RUNTIME_DIR", "/run/user/7"}}, {"/run/user/7/pulse/native"}, no_cards, true},
      {"the user's pipewire socket", {{"XDG_RUNTIME_DIR", "/r"}}, {"/r/pipewire-0"}, no_cards, true},
      {"a socket in the default runtime folder", {}, {"/run/user/1000/pipewire-0"}, no_cards, true},
      {"a socket of another user's runtime folder", {}, {"/run/user/1001/pulse/native"}, no_cards, false},
      {"a system-wide server", {}, {"/var/run/pulse/native"}, no_cards, true},
      {"the user's ALSA configuration", {{"HOME", "/home/p"}}, {"/home/p/.asoundrc"}, no_cards, true},
      {"the machine's ALSA configuration", {}, {"/etc/asound.conf"}, no_cards, true},
      {"an OSS device", {}, {"/dev/dsp"}, no_cards, true},
      {"an .asoundrc where HOME is unset", {}, {"/.asoundrc"}, no_cards, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SoundOutputFacts facts;
    // A name that is absent from the case's map returns nullptr, which stands for an unset
    // variable; both lambdas capture the case by reference and are used only within this
    // iteration.
    facts.environment = [&](const char* name) -> const char* {
      auto it = c.environment.find(name);
      return it == c.environment.end() ? nullptr : it->second.c_str();
    };
    facts.exists = [&](const std::string& path) { return c.paths.count(path) != 0; };
    facts.cards = c.cards;
    facts.user_id = 1000;
    EXPECT_EQ(sound_output_possible(facts), c.possible);
  }
}

}  // namespace
}  // namespace mv
