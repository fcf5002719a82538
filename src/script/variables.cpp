#include "script/variables.h"

#include "host/engine.h"

namespace mv {

// Placeholder until the variable table lands.
int apply_declarations(Engine&, int) { return 0; }

}  // namespace mv
