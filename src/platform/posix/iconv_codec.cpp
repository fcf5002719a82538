#include <iconv.h>

#include <cerrno>
#include <cstdint>

#include "platform/text_codec.h"

namespace mv {
namespace {

// The length of the well-formed UTF-8 character at p (1 when it is not one).
size_t utf8_character_length(const char* p, size_t left) {
  const uint8_t b = uint8_t(p[0]);
  const size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 1;
  if (n > left || b >= 0xF5) return 1;
  for (size_t i = 1; i < n; ++i)
    if ((uint8_t(p[i]) & 0xC0) != 0x80) return 1;
  return n;
}

// Converts with iconv, replacing what does not convert by `bad` and going on: a whole UTF-8
// character the target lacks, otherwise one byte.
std::string convert(const char* to, const char* from, std::string_view in, std::string_view bad) {
  const bool from_utf8 = std::string_view(from) == "UTF-8";
  iconv_t cd = iconv_open(to, from);
  std::string out;
  if (cd == iconv_t(-1)) return std::string(in);
  out.reserve(in.size() * 3 / 2 + 4);
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char buffer[1024];
  while (src_left > 0) {
    char* dst = buffer;
    size_t dst_left = sizeof buffer;
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    out.append(buffer, dst - buffer);
    if (r == size_t(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (a truncated character at the end): skip the character or one byte.
      out.append(bad);
      const size_t skip = from_utf8 && errno == EILSEQ ? utf8_character_length(src, src_left) : 1;
      src += skip;
      src_left -= skip;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string cp932_to_utf8(std::string_view cp932) { return convert("UTF-8", "CP932", cp932, "\xEF\xBF\xBD"); }

std::string utf8_to_cp932(std::string_view utf8) { return convert("CP932", "UTF-8", utf8, "?"); }

}  // namespace mv
