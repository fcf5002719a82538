// The image loader on the engine's resource reader: preloaded files, compiler files, packs and
// loose files, searched in their configured order, failures while reading reported there.
#include <algorithm>

#include "graphics/image_decoding.h"
#include "host/engine_records.h"
#include "resource/file_access.h"
#include "script/compiled_set.h"

namespace mv {

int load_image_into_object(Engine& engine, DisplayObject& object, std::string_view name) {
  // The configuration's search order: its first five codes are the image formats tried.
  ImageSearchOrder order;
  const uint8_t* configured = script_set(engine).config.image_search_order;
  std::copy(configured, configured + 5, order.codes.begin());
  return load_image_with_reader(engine, object, name, order,
                                [&engine](FileImage& image, std::string_view n) {
    // A movie is only found here: the video source reads it as it goes.
    if (image_type_from_name(n) == ContentType::avi) return locate_file_image(engine, image, n, false);
    return load_file_image(engine, image, n, false, true);
  });
}

}  // namespace mv
