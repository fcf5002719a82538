#pragma once
#include <memory>

#include "platform/video_decoder.h"

namespace mv {

// The codec library's movie player (the library decoder's open_movie).
bool open_library_movie(std::unique_ptr<ReadFile> file, int32_t audio_rate, std::unique_ptr<Movie>& out);

}  // namespace mv
