#pragma once
// The text subsystem's part of the engine: the font list, the glyph cell and cache.
#include "text/font_list.h"
#include "text/glyph_renderer.h"

namespace mv {

class Engine;

struct TextState {
  FontList fonts;
  GlyphRendererState glyphs;
};

TextState& text_state(Engine& engine);

}  // namespace mv
