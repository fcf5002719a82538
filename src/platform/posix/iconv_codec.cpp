#include <iconv.h>

#include <cerrno>

#include "platform/text_codec.h"

namespace mv {
namespace {

// Converts with iconv, replacing each byte that does not convert by `bad` and going on.
std::string convert(const char* to, const char* from, std::string_view in, std::string_view bad) {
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
      // EILSEQ or EINVAL (a truncated character at the end): skip one byte.
      out.append(bad);
      ++src;
      --src_left;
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
