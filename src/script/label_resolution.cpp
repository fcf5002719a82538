#include "host/engine.h"
#include "script/compiled_set.h"

namespace mv {

// Placeholder until the expression evaluator lands: labels stay unresolved and are looked up
// by name when the jump or call runs.
void pre_resolve_labels(Engine&, int) {}

}  // namespace mv
