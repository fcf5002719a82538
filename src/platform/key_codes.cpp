#include "platform/key_codes.h"

#include <array>
#include <cstddef>

using std::size_t;

namespace mv {

namespace {

struct Table {
  std::array<uint8_t, kUsbUsages> us{};
  std::array<uint8_t, kUsbUsages> japanese{};
};

Table build_tables() {
  Table t;
  auto& u = t.us;
  for (int i = 0; i < 26; ++i) u[size_t(4 + i)] = uint8_t('A' + i);
  for (int i = 0; i < 9; ++i) u[size_t(30 + i)] = uint8_t('1' + i);
  u[39] = '0';
  u[40] = 13, u[41] = 27, u[42] = 8, u[43] = 9, u[44] = 32;   // Enter, Escape, Backspace, Tab, Space
  u[45] = 189, u[46] = 187, u[47] = 219, u[48] = 221;          // - = [ ]
  u[49] = 220, u[50] = 220, u[51] = 186, u[52] = 222, u[53] = 192;  // \ (ISO #) ; ' `
  u[54] = 188, u[55] = 190, u[56] = 191, u[57] = 20;           // , . / CapsLock
  for (int i = 0; i < 12; ++i) u[size_t(58 + i)] = uint8_t(112 + i);  // F1 ... F12
  u[70] = 44, u[71] = 145, u[72] = 19, u[73] = 45, u[74] = 36, u[75] = 33;  // PrtSc ScrLk Pause Ins Home PgUp
  u[76] = 46, u[77] = 35, u[78] = 34, u[79] = 39, u[80] = 37, u[81] = 40, u[82] = 38;  // Del End PgDn arrows
  u[83] = 144, u[84] = 111, u[85] = 106, u[86] = 109, u[87] = 107, u[88] = 13;  // NumLock, keypad / * - + Enter
  for (int i = 0; i < 9; ++i) u[size_t(89 + i)] = uint8_t(97 + i);  // keypad 1 ... 9
  u[98] = 96, u[99] = 110, u[100] = 226, u[101] = 93;  // keypad 0 and ., the ISO key left of Z, Menu
  for (int i = 0; i < 12; ++i) u[size_t(104 + i)] = uint8_t(124 + i);  // F13 ... F24
  u[116] = 43, u[117] = 47, u[119] = 41;  // Execute, Help, Select
  u[133] = 108;                           // keypad comma
  // Japanese and other Asian keys: the same virtual keys in both layouts.
  u[135] = 226;   // ろ (\ _)
  u[136] = 0xF2;  // カタカナ/ひらがな
  u[137] = 220;   // ￥
  u[138] = 0x1C;  // 変換
  u[139] = 0x1D;  // 無変換
  u[144] = 0x15;  // かな / Hangul
  u[145] = 0x19;  // 漢字 / Hanja
  u[146] = 0xF1;  // カタカナ
  u[147] = 0xF2;  // ひらがな
  u[148] = 0xF3;  // 半角/全角
  u[224] = 162, u[225] = 160, u[226] = 164, u[227] = 91;  // left Control, Shift, Alt, Windows
  u[228] = 163, u[229] = 161, u[230] = 165, u[231] = 92;  // right ones

  t.japanese = u;
  auto& j = t.japanese;
  j[46] = 222;   // ^ where US has =
  j[47] = 192;   // @ where US has [
  j[48] = 219;   // [ where US has ]
  j[49] = 221;   // ] where US has backslash
  j[50] = 221;
  j[51] = 187;   // ;
  j[52] = 186;   // :
  j[53] = 0xF3;  // 半角/全角 sits where US has `
  return t;
}

const Table& tables() {
  static const Table t = build_tables();
  return t;
}

}  // namespace

uint8_t virtual_key_of_usage(int usage, KeyboardLayout layout) {
  if (usage < 0 || usage >= kUsbUsages) return 0;
  const Table& t = tables();
  return layout == KeyboardLayout::us ? t.us[size_t(usage)] : t.japanese[size_t(usage)];
}

void virtual_keys_from_usages(const uint8_t* usage_down, int count, KeyboardLayout layout, uint8_t keys[256]) {
  for (int usage = 0; usage < count && usage < kUsbUsages; ++usage) {
    if (!usage_down[usage]) continue;
    if (uint8_t vk = virtual_key_of_usage(usage, layout)) keys[vk] = 0x80;
  }
  // Windows reports the side-neutral modifier as down while either side is.
  keys[16] = (keys[160] | keys[161]) & 0x80;
  keys[17] = (keys[162] | keys[163]) & 0x80;
  keys[18] = (keys[164] | keys[165]) & 0x80;
}

}  // namespace mv
