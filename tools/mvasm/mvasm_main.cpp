// mvasm PROJECT_FILE -o OUTDIR: assembles a game's scripts into the files of its mvbin folder.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "assembler.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  std::string project, out;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-o" && i + 1 < argc) out = argv[++i];
    else if (project.empty()) project = a;
    else project.clear(), i = argc;
  }
  if (project.empty() || out.empty()) {
    std::fprintf(stderr, "usage: mvasm PROJECT_FILE -o OUTDIR\n");
    return 2;
  }
  auto read = [](const std::string& name) -> std::optional<std::string> {
    std::ifstream f(name, std::ios::binary);
    if (!f) return std::nullopt;
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  };
  mv::asmtool::AssembleResult r = mv::asmtool::assemble(project, read);
  if (!r.ok) {
    std::fprintf(stderr, "%s\n", r.error.c_str());
    return 1;
  }
  std::error_code ec;
  fs::create_directories(out, ec);
  for (const auto& [name, bytes] : r.files) {
    std::string leaf = name.substr(name.find('\\') + 1);
    fs::path path = fs::path(out) / leaf;
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!f) {
      std::fprintf(stderr, "%s: cannot write\n", path.string().c_str());
      return 1;
    }
  }
  return 0;
}
