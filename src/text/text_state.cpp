#include "text/text_state.h"

#include "host/engine.h"

namespace mv {

TextStatePtr create_text_state() { return TextStatePtr(new TextState()); }

void TextStateDeleter::operator()(TextState* state) const { delete state; }

TextState& text_state(Engine& engine) { return *engine.text; }

}  // namespace mv
