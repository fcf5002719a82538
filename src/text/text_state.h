#pragma once
// The text subsystem's part of the engine: the font list, the glyph cell and cache, and the
// message block.
#include "text/font_list.h"
#include "text/glyph_renderer.h"
#include "text/message_display.h"

namespace mv {

class Engine;

struct TextState {
  FontList fonts;
  GlyphRendererState glyphs;
  MessageState message;
};

TextState& text_state(Engine& engine);

}  // namespace mv
