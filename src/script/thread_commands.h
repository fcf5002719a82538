#pragma once
// Script threads: command 70 starts or changes a thread (and restores a context snapshot into
// it), 71 ends one, 72 reports a thread's state or writes its snapshot into a variable.
#include <cstdint>
#include <string>
#include <string_view>

namespace mv {

class Engine;
struct ScriptContext;

inline constexpr int kThreadSetCommand = 70;
inline constexpr int kThreadEndCommand = 71;
inline constexpr int kThreadQueryCommand = 72;

void register_thread_commands(Engine& engine);

int8_t thread_set(Engine& engine);
int8_t thread_end(Engine& engine);
int8_t thread_query(Engine& engine);

// The snapshot text of a context: stacks, line, position and its script's file name, every
// number written as letters 'a' ... 'p', one per 4 bits, most significant first.
std::string write_context_snapshot(const Engine& engine, const ScriptContext& ctx);

// Restores a snapshot into a context. The whole text is checked first (signature, length,
// letters, depths, script numbers, code positions); a text that fails any check reports 900000,
// an unknown script name 102130, and the context is left as it was. 0 restored, -1 reported.
int restore_context_snapshot(Engine& engine, ScriptContext& ctx, std::string_view text);

}  // namespace mv
