// Loading a named image file into an image object: name rules, the extension search, the
// skip for a file already shown, and the decode. The resource reader is a parameter here; the
// engine's own reader is plugged in by image_file_reader.cpp.
#include <cstring>

#include "common/error_report.h"
#include "graphics/image_decoding.h"
#include "graphics/video_source.h"
#include "host/engine.h"

namespace mv {

namespace {

// The extension appended for each code of the search order (code 1 ... 5).
constexpr const char* kSearchExtensions[] = {".bmp", ".png", ".jpg", ".gif", ".avi"};

// 0 found (image filled), -1 not found, -2 any other failure (already reported).
int find_and_read(const ImageFileReader& read, FileImage& image, const std::string& name) {
  // A resource name lives in a buffer of kObjectNameCapacity bytes, terminator included.
  if (name.size() >= kObjectNameCapacity) return -1;
  image = FileImage{};
  int r = read(image, name);
  if (r == 0) return 0;
  return r == -1 ? -1 : -2;
}

// Decodes a still image file into the object. 0, or -1 reported.
int decode_into(Engine& engine, DisplayObject& object, ContentType type, FileImage& file, const std::string& found);

}  // namespace

int load_image_with_reader(Engine& engine, DisplayObject& object, std::string_view name,
                           const ImageSearchOrder& order, const ImageFileReader& read) {
  if (name.empty()) {
    DecodedImage black;
    if (uint32_t err = black.allocate(1, 1)) {
      report_error(engine, err, false, {ErrorValue(name)});
      return -1;
    }
    const uint8_t opaque_black[4] = {0, 0, 0, 255};
    std::memcpy(black.pixels.get(), opaque_black, 4);
    adopt_decoded_image(object, std::move(black));
    object.source_name.clear();
    object.source_type = ContentType::none;
    object.reserved_flag = 0;
    return 0;
  }

  const std::string wanted = normalize_image_name(name);
  FileImage file;
  std::string found;
  if (image_type_from_name(wanted) != ContentType::none) {
    // Nothing to read when the object shows this file unchanged.
    if (object.source_name == wanted && !object.pixels_modified) return 0;
    int r = find_and_read(read, file, wanted);
    if (r == -2) return -1;
    if (r == -1) {
      report_error(engine, image_error::not_found, false, {ErrorValue(wanted)});
      return -1;
    }
    found = wanted;
  } else {
    for (uint8_t code : order.codes) {
      if (code < 1 || code > 5) continue;
      std::string candidate = wanted + kSearchExtensions[code - 1];
      int r = find_and_read(read, file, candidate);
      if (r == -2) return -1;
      if (r == 0) {
        found = std::move(candidate);
        break;
      }
    }
    if (found.empty()) {
      report_error(engine, image_error::not_found, false, {ErrorValue(wanted)});
      return -1;
    }
    if (object.source_name == found && !object.pixels_modified) return 0;
  }

  ContentType type = file.content_type != ContentType::none ? file.content_type : image_type_from_name(found);
  if (type == ContentType::avi) {
    if (open_video_source(engine, object, file, found) != 0) {
      report_error(engine, image_error::video_failed, false, {ErrorValue(found)});
      return -1;
    }
  } else if (decode_into(engine, object, type, file, found) != 0) {
    return -1;
  }
  object.reserved_flag = 0;
  object.pixels_modified = 0;
  object.source_name = found;
  object.source_type = type;
  return 0;
}

namespace {
int decode_into(Engine& engine, DisplayObject& object, ContentType type, FileImage& file, const std::string& found) {
  DecodedImage image;
  size_t size = file.data.size();
  if (file.size > 0 && size_t(file.size) < size) size = size_t(file.size);
  uint32_t err = decode_image(type, file.data.data(), size, image);
  file.data = {};
  if (err) {
    report_error(engine, err, false, {ErrorValue(found)});
    return -1;
  }
  adopt_decoded_image(object, std::move(image));
  return 0;
}
}  // namespace

}  // namespace mv
