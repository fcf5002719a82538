// Any text as a desktop entry's Exec line, then through the editor command it gives: parsing
// must refuse or split it, and the command must start with the program the line named.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "devsupport/editor_command.h"

using namespace mv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string exec(reinterpret_cast<const char*>(data), size);
  auto argv = parse_desktop_exec(exec);
  if (!argv || argv->empty()) return 0;
  for (bool terminal : {false, true}) {
    EditorProgram editor{*argv, terminal, true};
    std::vector<std::string> command = editor_command(editor, "/g/my dir/%f \"x\".txt", 12);
    // A terminal editor runs inside the terminal; the line may also name the terminal itself.
    bool wrapped = command.size() > 2 && command[0] == "x-terminal-emulator" && command[1] == "-e" &&
                   command[2] == (*argv)[0];
    bool plain = !command.empty() && command[0] == (*argv)[0];
    if (terminal ? !wrapped : !(wrapped || plain)) std::abort();
  }
  return 0;
}
