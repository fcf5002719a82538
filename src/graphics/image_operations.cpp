#include "graphics/graphics_commands.h"

namespace mv {

// The image operations of apply_image_effect are not built yet: the common part runs and the
// command succeeds without touching pixels.
int run_image_operation(Engine&, ImageEffectRequest&) { return 0; }

}  // namespace mv
