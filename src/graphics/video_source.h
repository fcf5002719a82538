#pragma once
// AVI files as pictures: an image object holds an open video stream and shows the frame the
// script picks with its frame index.
#include <cstdint>
#include <string_view>

#include "graphics/display_object.h"
#include "resource/file_access.h"

namespace mv {

class Engine;
struct NamedNode;

namespace video_error {
constexpr uint32_t cannot_open = 104010;  // not an AVI file with a video stream
constexpr uint32_t no_info = 100140;      // the stream's description cannot be read
constexpr uint32_t no_frames = 100150;    // the stream header declares no frames
constexpr uint32_t no_decoder = 100130;   // no decoder, or it refuses the format
}  // namespace video_error

// Opens the AVI file that `located` found (locate_file_image) as the object's video source
// and shows frame 0: size and frame count from the stream, frame index 0. 0, or -1 after a
// reported error; a failed open leaves the object as it was.
int open_video_source(Engine& engine, DisplayObject& object, FileImage& located, std::string_view name);

// Shows frame k of the object's video source. When an effect left the object another size,
// the video's size comes back first (the old and the new area marked changed through `node`,
// which may be null). 0, or -1 after a reported error.
int show_video_frame(Engine& engine, NamedNode* node, DisplayObject& object, int64_t k);

}  // namespace mv
