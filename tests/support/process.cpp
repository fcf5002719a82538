/*
 * Runs shell commands through popen with stderr merged into stdout, starts the built engine that
 * way, and reads whole files into strings.
 */
#include "support/process.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/test_paths.h"

namespace mv::test {

RunResult run_shell(const std::string& command_line) {
  RunResult r;
  std::string command = command_line + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  // When popen fails the result keeps status -1 and empty output.
  if (!p) return r;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
  int status = pclose(p);
  // A command killed by a signal reports -1 rather than an exit code.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

RunResult run_engine(const std::string& arguments) { return run_shell(app_dir() + "/mvengine " + arguments); }

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace mv::test
