#pragma once
#include <string>

namespace mv::test {

struct RunResult {
  int status = -1;   // exit status, -1 when the program did not exit normally
  std::string out;   // stdout and stderr together
};

// Runs a shell command line and collects its output.
RunResult run_shell(const std::string& command_line);
// Runs the built engine executable with these arguments.
RunResult run_engine(const std::string& arguments);
std::string read_file(const std::string& path);

}  // namespace mv::test
