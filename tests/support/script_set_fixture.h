#pragma once
// A small valid compiled script set for tests, and helpers to put compiled files into a
// MemoryFileSystem.
#include <map>
#include <string>

#include "mbnwriter/mbn_writer.h"
#include "platform/file_system.h"

namespace mv::test {

// Two scripts ("main.txt", "sub.txt"), a handful of commands, labels SYSTEM_START and SUB,
// one global and one per-script declaration, two error texts and a 640 x 480 configuration.
mbn::ScriptSetDesc small_script_set();

// Adds every file to the folder.
void install(MemoryFileSystem& fs, const std::map<std::string, mbn::Bytes>& files);
inline void install(MemoryFileSystem& fs, const mbn::ScriptSetDesc& desc) { install(fs, mbn::write_script_set(desc)); }

}  // namespace mv::test
