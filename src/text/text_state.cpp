/*
 * Lets the engine's subsystem storage create and destroy a default TextState.
 */
#include "text/text_state.h"

#include "host/subsystem_state.h"

namespace mv {

template <>
TextState* new_state<TextState>() { return new TextState(); }
template <>
void delete_state<TextState>(TextState* state) noexcept { delete state; }

}  // namespace mv
