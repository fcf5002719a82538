#include "text/text_state.h"

#include "host/engine.h"

namespace mv {

template <>
TextState* new_state<TextState>() { return new TextState(); }
template <>
void delete_state<TextState>(TextState* state) noexcept { delete state; }

TextState& text_state(Engine& engine) { return *engine.text; }

}  // namespace mv
