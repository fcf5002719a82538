#include "common/cp932_width.h"

#include <array>

namespace mv {
namespace {

// Full-width forms of 0x20 ... 0x7E. The quotes, backslash, backquote and tilde take the
// code page's typographic forms (” ’ ￥ ‘ ￣).
constexpr uint16_t kAsciiFull[95] = {
    0x8140, 0x8149, 0x8168, 0x8194, 0x8190, 0x8193, 0x8195, 0x8166, 0x8169, 0x816A, 0x8196, 0x817B,
    0x8143, 0x817C, 0x8144, 0x815E, 0x824F, 0x8250, 0x8251, 0x8252, 0x8253, 0x8254, 0x8255, 0x8256,
    0x8257, 0x8258, 0x8146, 0x8147, 0x8183, 0x8181, 0x8184, 0x8148, 0x8197, 0x8260, 0x8261, 0x8262,
    0x8263, 0x8264, 0x8265, 0x8266, 0x8267, 0x8268, 0x8269, 0x826A, 0x826B, 0x826C, 0x826D, 0x826E,
    0x826F, 0x8270, 0x8271, 0x8272, 0x8273, 0x8274, 0x8275, 0x8276, 0x8277, 0x8278, 0x8279, 0x816D,
    0x818F, 0x816E, 0x814F, 0x8151, 0x8165, 0x8281, 0x8282, 0x8283, 0x8284, 0x8285, 0x8286, 0x8287,
    0x8288, 0x8289, 0x828A, 0x828B, 0x828C, 0x828D, 0x828E, 0x828F, 0x8290, 0x8291, 0x8292, 0x8293,
    0x8294, 0x8295, 0x8296, 0x8297, 0x8298, 0x8299, 0x829A, 0x816F, 0x8162, 0x8170, 0x8150,
};

// Full-width forms of the half-width block 0xA1 ... 0xDF (punctuation, katakana, the marks).
constexpr uint16_t kKanaFull[63] = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8383,
    0x8385, 0x8387, 0x8362, 0x815B, 0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A, 0x834C, 0x834E,
    0x8350, 0x8352, 0x8354, 0x8356, 0x8358, 0x835A, 0x835C, 0x835E, 0x8360, 0x8363, 0x8365, 0x8367,
    0x8369, 0x836A, 0x836B, 0x836C, 0x836D, 0x836E, 0x8371, 0x8374, 0x8377, 0x837A, 0x837D, 0x837E,
    0x8380, 0x8381, 0x8382, 0x8384, 0x8386, 0x8388, 0x8389, 0x838A, 0x838B, 0x838C, 0x838D, 0x838F,
    0x8393, 0x814A, 0x814B,
};

constexpr uint8_t kVoicedMark = 0xDE;
constexpr uint8_t kSemiVoicedMark = 0xDF;

constexpr uint16_t full_of(uint8_t c) {
  if (c >= 0x20 && c <= 0x7E) return kAsciiFull[c - 0x20];
  if (c >= 0xA1 && c <= 0xDF) return kKanaFull[c - 0xA1];
  return 0;
}

// Voiced forms sit one code after the plain kana (カ ガ), semi-voiced two after (ハ バ パ);
// ｳﾞ is ヴ. ﾜﾞ and ｦﾞ have no form in the code page.
constexpr uint16_t pair_of(uint8_t kana, uint8_t mark) {
  if (mark == kVoicedMark) {
    if (kana == 0xB3) return 0x8394;
    if ((kana >= 0xB6 && kana <= 0xC4) || (kana >= 0xCA && kana <= 0xCE)) return uint16_t(full_of(kana) + 1);
  } else if (mark == kSemiVoicedMark) {
    if (kana >= 0xCA && kana <= 0xCE) return uint16_t(full_of(kana) + 2);
  }
  return 0;
}

// Reverse table over the double-byte codes the forward tables reach: 0 none, a value below
// 0x100 one byte, else kana << 8 | mark.
constexpr uint16_t kReverseFirst = 0x8140;
constexpr uint16_t kReverseLast = 0x8397;

constexpr std::array<uint16_t, kReverseLast - kReverseFirst> make_reverse() {
  std::array<uint16_t, kReverseLast - kReverseFirst> r{};
  for (int c = 0x20; c <= 0xDF; ++c) {
    uint16_t f = full_of(uint8_t(c));
    if (f) r[f - kReverseFirst] = uint16_t(c);
    for (uint8_t mark : {kVoicedMark, kSemiVoicedMark}) {
      uint16_t p = pair_of(uint8_t(c), mark);
      if (p) r[p - kReverseFirst] = uint16_t(c << 8 | mark);
    }
  }
  return r;
}

constexpr auto kReverse = make_reverse();

}  // namespace

uint16_t full_width_of(uint8_t c) { return full_of(c); }

uint16_t full_width_of_pair(uint8_t kana, uint8_t mark) { return pair_of(kana, mark); }

size_t half_width_of(uint16_t c, uint8_t out[2]) {
  if (c < kReverseFirst || c >= kReverseLast) return 0;
  uint16_t r = kReverse[c - kReverseFirst];
  if (r == 0) return 0;
  if (r < 0x100) {
    out[0] = uint8_t(r);
    return 1;
  }
  out[0] = uint8_t(r >> 8);
  out[1] = uint8_t(r);
  return 2;
}

std::string to_full_width(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  for (size_t i = 0; i < s.size();) {
    size_t len = code_page_char_length(s, i);
    uint8_t c = uint8_t(s[i]);
    uint16_t f = 0;
    if (len == 1) {
      if (i + 1 < s.size() && (f = pair_of(c, uint8_t(s[i + 1]))) != 0)
        len = 2;
      else
        f = full_of(c);
    }
    if (f) {
      out += char(f >> 8);
      out += char(f & 0xFF);
    } else {
      out.append(s, i, len);
    }
    i += len;
  }
  return out;
}

std::string to_half_width(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t len = code_page_char_length(s, i);
    uint8_t half[2];
    size_t n = len == 2 ? half_width_of(uint16_t(uint8_t(s[i]) << 8 | uint8_t(s[i + 1])), half) : 0;
    if (n)
      out.append(reinterpret_cast<const char*>(half), n);
    else
      out.append(s, i, len);
    i += len;
  }
  return out;
}

}  // namespace mv
