#pragma once
// The keyboard's physical keys (USB HID usage numbers, which the window system's scancodes
// follow) to the Windows virtual-key numbers that scripts test.
#include <cstdint>

namespace mv {

// Punctuation keys carry different virtual keys on the Japanese 106/109-key layout (the
// keyboard games are written for) and on the US 101-key layout.
enum class KeyboardLayout : uint8_t { japanese, us };

inline constexpr int kUsbUsages = 256;

// The virtual key of a key, or 0 for a key that has none.
uint8_t virtual_key_of_usage(int usage, KeyboardLayout layout);

// Fills 256 virtual-key bytes (bit 7 = down) from the down flags of the usages 0 ... count-1,
// including the side-neutral Shift, Control and Alt keys (16, 17, 18). Other bytes are left
// untouched.
void virtual_keys_from_usages(const uint8_t* usage_down, int count, KeyboardLayout layout, uint8_t keys[256]);

}  // namespace mv
