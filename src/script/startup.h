#pragma once
// The script engine's part of the start-up sequence: its fixed tables, the script tree, and the
// compiled script set with the context SYSTEM placed at its entry label.
#include <cstdint>

namespace mv {

class Engine;
struct ScriptContext;

// The entry label every game starts at.
inline constexpr char kEntryLabel[] = "SYSTEM_START";
inline constexpr char kSystemContextName[] = "SYSTEM";
inline constexpr int64_t kDefaultThreadKey = 100;

// The script root, its unnamed default group and the leaf SYSTEM, each with a context.
void create_script_tree(Engine& engine);

// Loads the compiled script set and points SYSTEM at SYSTEM_START: 0 running, 1 a file could
// not be loaded or the entry label is missing (reported), -1 the context SYSTEM is missing.
int start_scripts(Engine& engine);

// Points a context with empty stacks at a label, loading its script image; SYSTEM also takes
// the label's block and loop depths, a new thread starts at depth 0. 0, or -1 reported (the
// image cannot be loaded; the label's position or the depths taken do not fit).
int place_context_at_label(Engine& engine, ScriptContext& ctx, int label, bool take_depths);

}  // namespace mv
