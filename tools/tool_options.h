#pragma once
// The options every tool answers alike: --help prints its usage and --version its version on
// standard output, with status 0; a usage error prints the usage on standard error, status 2.
#include <cstdio>
#include <cstring>

namespace mv::tools {

constexpr int kUsageError = 2;

// Answers --help or --version given anywhere on the command line: true when it did.
inline bool answer_help_or_version(int argc, char** argv, const char* name, const char* usage) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(usage, stdout);
      return true;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s %s\n", name, MV_VERSION);
      return true;
    }
  }
  return false;
}

inline int usage_error(const char* usage) {
  std::fputs(usage, stderr);
  return kUsageError;
}

}  // namespace mv::tools
