/*
 * Converts a decoded picture into a 32-bit BGRA buffer at the requested size, with the rows upside
 * down. The scaler context is reused across calls through sws_getCachedContext, and the colour
 * tables are set again only when the key of format, range, colour space and both sizes changes.
 * JPEG-range formats are scaled as their plain twins with the full range set, and formats with
 * alpha get every alpha byte set to 255 afterwards.
 */
#include "platform/ffmpeg/ffmpeg_picture.h"

#include <algorithm>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace mv {
namespace {

// The JPEG-range formats are their plain twins with the full range switched on (the scaler
// warns about them otherwise).
AVPixelFormat plain_twin(AVPixelFormat f, bool& full_range) {
  // Any other format keeps the range the caller read from the frame.
  switch (f) {
    case AV_PIX_FMT_YUVJ420P: full_range = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: full_range = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: full_range = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: full_range = true; return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: full_range = true; return AV_PIX_FMT_YUV411P;
    default: return f;
  }
}

// Unlisted or unspecified colour spaces get the scaler's default coefficients.
int sws_space(AVColorSpace space) {
  switch (space) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_FCC: return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    default: return SWS_CS_DEFAULT;
  }
}

}  // namespace

PictureConverter::~PictureConverter() { sws_freeContext(sws_); }

bool PictureConverter::convert(const AVFrame* frame, uint8_t* pixels, int32_t width, int32_t height, int64_t stride) {
  // An empty frame, or one without a format, is refused before the scaler is touched.
  if (frame->width < 1 || frame->height < 1 || frame->format < 0) return false;
  bool full_range = frame->color_range == AVCOL_RANGE_JPEG;
  const AVPixelFormat format = plain_twin(AVPixelFormat(frame->format), full_range);
  sws_ = sws_getCachedContext(sws_, frame->width, frame->height, format, width, height, AV_PIX_FMT_BGRA,
                              SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!sws_) {
    // Spoils the key so the tables are set on the next context that is made.
    key_[0] = -1;
    return false;
  }
  const int space = sws_space(frame->colorspace);
  const int key[7] = {int(format), int(full_range), space, frame->width, frame->height, width, height};
  // The tables are set up again only when the source or the size changes.
  if (!std::equal(key, key + 7, key_)) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    // Only sources with three or more components that are not RGB get their coefficients and
    // range; the output is full range, with brightness 0 and contrast and saturation 1.0 in 16.16
    // fixed point.
    if (desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->nb_components >= 3) {
      sws_setColorspaceDetails(sws_, sws_getCoefficients(space), full_range ? 1 : 0,
                               sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    }
    std::copy(key, key + 7, key_);
  }
  // Starting at the last row with a negative stride flips the picture: with height 480 and stride
  // 2560 the first source row lands at byte 479 × 2560.
  uint8_t* dst[4] = {pixels + (height - 1) * stride, nullptr, nullptr, nullptr};
  int dst_stride[4] = {int(-stride), 0, 0, 0};
  // A result of zero rows or fewer counts as failure.
  if (sws_scale(sws_, frame->data, frame->linesize, 0, frame->height, dst, dst_stride) <= 0) return false;
  // A source with an alpha channel (32-bit AVI frames leave it zero) is shown opaque.
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  // This loop walks the rows with the positive stride, over the whole buffer; in BGRA each fourth
  // byte is alpha.
  if (desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA)) {
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* row = pixels + y * stride;
      for (int32_t x = 0; x < width; ++x) row[x * 4 + 3] = 255;
    }
  }
  return true;
}

}  // namespace mv
