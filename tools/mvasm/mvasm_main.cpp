// mvasm PROJECT_FILE -o OUTDIR: assembles a game's scripts into the files of its mvbin folder.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "assembler.h"
#include "tool_options.h"

namespace fs = std::filesystem;

constexpr char kUsage[] =
    "usage: mvasm PROJECT_FILE -o OUTDIR\n"
    "  assembles a game's project file and the scripts it names into the files of its mvbin folder\n"
    "  --help, --version\n";

int main(int argc, char** argv) {
  if (mv::tools::answer_help_or_version(argc, argv, "mvasm", kUsage)) return 0;
  std::string project, out;
  // Options may come in any order. "-o" takes the next argument as the output folder. Any other
  // argument that starts with '-' is a usage error, though a lone "-" counts as a name. Only one
  // project name is accepted.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-o" && i + 1 < argc) out = argv[++i];
    else if (a.size() > 1 && a[0] == '-') return mv::tools::usage_error(kUsage);
    else if (project.empty()) project = a;
    else return mv::tools::usage_error(kUsage);
  }
  if (project.empty() || out.empty()) return mv::tools::usage_error(kUsage);
  // The reader gives assemble each named file whole as bytes, or nullopt when it cannot be opened,
  // so the assembler decides how a missing script is reported.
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
  // A failure to create the folder is not reported here; it shows up as a write error for the
  // first file below.
  fs::create_directories(out, ec);
  for (const auto& [name, bytes] : r.files) {
    // Each name loses everything up to its first backslash, so every file lands directly in OUT:
    // "mvbin\\start.mbn" becomes "start.mbn". A name without a backslash is kept whole, because
    // npos + 1 wraps to 0.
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
