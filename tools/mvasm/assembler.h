#pragma once
// The assembler: a project (start-up configuration and script list) plus script sources in
// memory become every file of a compiled set. A thin front end reads files from disk; the
// same call can serve as the compiler the engine starts in development mode.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "mbnwriter/mbn_writer.h"

namespace mv::asmtool {

struct AssembleResult {
  bool ok = false;
  std::string error;  // "file:line: message" when !ok
  int error_line = 0;
  std::string error_file;
  std::map<std::string, mbn::Bytes> files;  // "mvbin\\mvt.mbn" -> bytes
};

// `sources` maps file names to UTF-8 texts; the project file names the scripts it lists.
AssembleResult assemble(const std::string& project_file, const std::map<std::string, std::string>& sources);
// The same, reading each file through `read` (nullopt: the file does not exist).
AssembleResult assemble(const std::string& project_file,
                        const std::function<std::optional<std::string>(const std::string&)>& read);

}  // namespace mv::asmtool
