#include <cstdio>
#include <cstring>

// The engine executable. Until the runner lands it only answers --help and --version.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("mvengine 0.1.0\n");
      return 0;
    }
  }
  std::printf("usage: mvengine [options] [GAME_DIR]\n");
  return 0;
}
