// mvdis MVBIN_DIR [-o FILE]: prints a compiled set as a listing that mvasm assembles again.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "disassembler.h"
#include "tool_options.h"

namespace fs = std::filesystem;

constexpr char kUsage[] =
    "usage: mvdis MVBIN_DIR [-o FILE]\n"
    "  lists a compiled script set as a project that mvasm assembles to the same bytes, on\n"
    "  standard output or into FILE\n"
    "  --help, --version\n";

int main(int argc, char** argv) {
  if (mv::tools::answer_help_or_version(argc, argv, "mvdis", kUsage)) return 0;
  std::string dir, out;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // This parses arguments the same way mvasm does, but "-o" names the listing file here and may
    // be left out, in which case the listing goes to standard output.
    if (a == "-o" && i + 1 < argc) out = argv[++i];
    else if (a.size() > 1 && a[0] == '-') return mv::tools::usage_error(kUsage);
    else if (dir.empty()) dir = a;
    else return mv::tools::usage_error(kUsage);
  }
  if (dir.empty()) return mv::tools::usage_error(kUsage);
  std::map<std::string, mv::mbn::Bytes> files;
  std::error_code ec;
  // Only regular files with the ".mbn" extension are read. They are keyed as "mvbin\\NAME", the
  // same form mvasm produces, so the listing names match. If the folder cannot be opened, the
  // error-code iterator yields nothing and the error is reported after the loop.
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    if (!e.is_regular_file() || e.path().extension() != ".mbn") continue;
    std::ifstream f(e.path(), std::ios::binary);
    files["mvbin\\" + e.path().filename().string()] =
        mv::mbn::Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  if (ec) {
    std::fprintf(stderr, "%s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  mv::asmtool::DisassembleResult r = mv::asmtool::disassemble(files);
  if (!r.ok) {
    std::fprintf(stderr, "%s: %s\n", dir.c_str(), r.error.c_str());
    return 1;
  }
  // The listing is written as raw bytes on either path, so its encoding and line endings reach the
  // output unchanged.
  if (out.empty()) {
    std::fwrite(r.listing.data(), 1, r.listing.size(), stdout);
  } else {
    std::ofstream f(out, std::ios::binary);
    f << r.listing;
  }
  return 0;
}
