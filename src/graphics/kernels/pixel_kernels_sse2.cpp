// SSE2 forms of the pixel routines: 16 bytes per step.
#include <immintrin.h>

#include <cstring>

#include "graphics/kernels/blend_tables.h"
#include "graphics/kernels/kernel_levels.h"

// Lets the compiler emit SSE2 instructions for each wrapper marked with it, whatever flags the
// rest of the file is built with.
#define MV_SIMD_TARGET __attribute__((target("sse2")))

namespace mv {
namespace {

// V is in scope when simd_kernels.inc is expanded below, inside this file's anonymous namespace.
// It gives a 128-bit register type and the byte and 16-bit lane operations on it.
struct V {
  using R = __m128i;
  // One register holds 16 bytes, which is 4 pixels of 4 bytes.
  static constexpr size_t kBytes = 16;
  static constexpr size_t kPixels = 4;
  // The load and store are unaligned, so row pointers need no 16-byte alignment.
  MV_SIMD_TARGET static R load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  MV_SIMD_TARGET static void store(uint8_t* p, R x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); }
  MV_SIMD_TARGET static R zero() { return _mm_setzero_si128(); }
  MV_SIMD_TARGET static R set16(int v) { return _mm_set1_epi16(short(v)); }
  MV_SIMD_TARGET static R set32(int v) { return _mm_set1_epi32(v); }
  // lo and hi widen the low or high 8 bytes to 16-bit lanes by interleaving with zero, so byte 200
  // becomes lane value 200. pack narrows them back with unsigned saturation: lanes above 255 give
  // 255 and negative lanes give 0.
  MV_SIMD_TARGET static R lo(R x) { return _mm_unpacklo_epi8(x, zero()); }
  MV_SIMD_TARGET static R hi(R x) { return _mm_unpackhi_epi8(x, zero()); }
  MV_SIMD_TARGET static R pack(R l, R h) { return _mm_packus_epi16(l, h); }
  MV_SIMD_TARGET static R add(R a, R b) { return _mm_add_epi16(a, b); }
  MV_SIMD_TARGET static R sub(R a, R b) { return _mm_sub_epi16(a, b); }
  MV_SIMD_TARGET static R mul(R a, R b) { return _mm_mullo_epi16(a, b); }
  // mulhi keeps the high 16 bits of the signed product, and mulhi_u keeps those of the unsigned
  // product.
  MV_SIMD_TARGET static R mulhi(R a, R b) { return _mm_mulhi_epi16(a, b); }
  MV_SIMD_TARGET static R mulhi_u(R a, R b) { return _mm_mulhi_epu16(a, b); }
  MV_SIMD_TARGET static R srl2(R a) { return _mm_srli_epi16(a, 2); }
  MV_SIMD_TARGET static R srl7(R a) { return _mm_srli_epi16(a, 7); }
  MV_SIMD_TARGET static R srl8(R a) { return _mm_srli_epi16(a, 8); }
  // Spreads each lane's sign bit, so negative lanes become -1 and the others become 0.
  MV_SIMD_TARGET static R sra15(R a) { return _mm_srai_epi16(a, 15); }
  MV_SIMD_TARGET static R sll7(R a) { return _mm_slli_epi16(a, 7); }
  // These compare lanes as signed 16-bit values.
  MV_SIMD_TARGET static R min16(R a, R b) { return _mm_min_epi16(a, b); }
  MV_SIMD_TARGET static R max16(R a, R b) { return _mm_max_epi16(a, b); }
  MV_SIMD_TARGET static R subs_u16(R a, R b) { return _mm_subs_epu16(a, b); }
  MV_SIMD_TARGET static R adds_u8(R a, R b) { return _mm_adds_epu8(a, b); }
  MV_SIMD_TARGET static R subs_u8(R a, R b) { return _mm_subs_epu8(a, b); }
  MV_SIMD_TARGET static R min_u8(R a, R b) { return _mm_min_epu8(a, b); }
  MV_SIMD_TARGET static R max_u8(R a, R b) { return _mm_max_epu8(a, b); }
  MV_SIMD_TARGET static R and_(R a, R b) { return _mm_and_si128(a, b); }
  MV_SIMD_TARGET static R or_(R a, R b) { return _mm_or_si128(a, b); }
  MV_SIMD_TARGET static R xor_(R a, R b) { return _mm_xor_si128(a, b); }
  MV_SIMD_TARGET static R andnot(R a, R b) { return _mm_andnot_si128(a, b); }
  // unpacklo64 joins the low 8-byte halves of a and b, and unpackhi64 joins their high halves.
  MV_SIMD_TARGET static R unpacklo64(R a, R b) { return _mm_unpacklo_epi64(a, b); }
  MV_SIMD_TARGET static R unpackhi64(R a, R b) { return _mm_unpackhi_epi64(a, b); }
  // At this width pack already places l's eight bytes before h's, so no reordering is needed.
  MV_SIMD_TARGET static R order_packed_pairs(R x) { return x; }
  // Each 16-bit lane of a pixel's colour word gets the pixel's alpha.
  MV_SIMD_TARGET static R alpha16(R x) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xFF), 0xFF); }
  // Per-pixel mask weights, each twice in a 32-bit lane, widened to 16-bit colour lanes below.
  MV_SIMD_TARGET static R weights(const int32_t* table, const uint8_t* mask) {
    // Multiplying by 0x10001 copies a weight into both 16-bit halves of its 32-bit lane, so 256
    // becomes 0x01000100. Stepping the mask by 4 bytes moves one mask pixel, so the lanes hold
    // pixels 0 to 3.
    return _mm_setr_epi32(mask_weight(table, mask) * 0x10001, mask_weight(table, mask + 4) * 0x10001,
                          mask_weight(table, mask + 8) * 0x10001, mask_weight(table, mask + 12) * 0x10001);
  }
  // Gives lanes [w0 w0 w1 w1], so pixels 0 and 1 each get their weight in four 16-bit lanes,
  // lining up with lo() of their colour bytes. weights_hi does the same for pixels 2 and 3.
  MV_SIMD_TARGET static R weights_lo(R w) { return _mm_unpacklo_epi32(w, w); }
  MV_SIMD_TARGET static R weights_hi(R w) { return _mm_unpackhi_epi32(w, w); }
};

#include "graphics/kernels/simd_kernels.inc"

}  // namespace

// The table is built on the first call and kept for the life of the process; C++ makes that first
// initialisation thread-safe.
const PixelOps& sse2_pixel_ops() {
  static const PixelOps ops = make_vector_pixel_ops();
  return ops;
}

// The tables are built once on first use, in the same way as the pixel routines.
const BlendKernelTables& sse2_blend_kernels() {
  static const BlendKernelTables tables = make_vector_blend_kernels();
  return tables;
}

}  // namespace mv
