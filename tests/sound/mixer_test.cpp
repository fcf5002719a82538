/*
 * Checks the software mixer: a buffer is created from a PCM layout and a byte size, returning an
 * id or -1 when refused, then filled with write at a byte offset, given volume, pan and frequency,
 * and played looped or once; each mix call renders interleaved stereo 16-bit frames at the device
 * rate. The cursors report byte positions in the ring, with the write cursor leading the play
 * cursor by the frame count passed as the constructor's second argument. Every test builds its own
 * Mixer, so no state is shared between tests.
 */
#include "sound/mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace mv {
namespace {

constexpr int32_t kRate = 44100;

std::vector<int16_t> mix(Mixer& m, size_t frames) {
  // The output is prefilled with 0x5555 so a frame that mix left unwritten cannot pass for
  // silence.
  std::vector<int16_t> out(frames * 2, 0x5555);
  m.mix(out.data(), frames);
  return out;
}

std::vector<uint8_t> ramp16(size_t frames, int channels) {
  std::vector<uint8_t> bytes(frames * size_t(channels) * 2);
  for (size_t i = 0; i < frames * size_t(channels); ++i) {
    // Every sample differs (i * 37 - 20000 stays within int16 for the sizes used here), so a wrong
    // frame or channel shows up.
    int16_t v = int16_t(i * 37 - 20000);
    std::memcpy(&bytes[i * 2], &v, 2);
  }
  return bytes;
}

int16_t at16(const std::vector<uint8_t>& bytes, size_t sample) {
  int16_t v;
  std::memcpy(&v, &bytes[sample * 2], 2);
  return v;
}

TEST(Mixer, SixteenBitAtZeroDbCentreAndDeviceRatePassesUnchangedAndWraps) {
  Mixer m(kRate, 64);
  std::vector<uint8_t> ring = ramp16(100, 2);
  int id = m.create_buffer({2, 16, kRate, 4}, 400);
  ASSERT_GE(id, 0);
  ASSERT_TRUE(m.write(id, 0, ring.data(), 400));
  ASSERT_TRUE(m.play(id, true));
  // 250 frames from a 100-frame ring wrap twice and end halfway, so the play cursor rests at frame
  // 50, which is 200 bytes at 4 bytes a frame.
  std::vector<int16_t> out = mix(m, 250);
  for (size_t i = 0; i < 250; ++i) {
    ASSERT_EQ(out[2 * i], at16(ring, (i % 100) * 2)) << i;
    ASSERT_EQ(out[2 * i + 1], at16(ring, (i % 100) * 2 + 1)) << i;
  }
  uint32_t play = 0, write = 0;
  ASSERT_TRUE(m.cursors(id, &play, &write));
  EXPECT_EQ(play, 50u * 4);
  // The write cursor is 64 frames, the constructor's second argument, ahead of play, wrapped by
  // the ring: (50 + 64) % 100 = 14 frames, which is 56 bytes.
  EXPECT_EQ(write, (50u + 64) % 100 * 4);
}

TEST(Mixer, EveryAcceptedSampleLayoutReachesBothOutputs) {
  struct Case {
    PcmFormat format;
    std::vector<uint8_t> frame;
    int16_t left, right;
  };
  // The one-frame buffer loops, so frame 2 (out[4], out[5]) holds the converted frame: 8-bit is
  // unsigned around 0x80 and shifted left by 8, so 0xFF gives 127 << 8 and 0x00 gives -32768; 24
  // and 32 bits keep their top two bytes; mono goes to both sides.
  const Case cases[] = {
      {{1, 8, kRate, 1}, {0xFF}, 127 << 8, 127 << 8},
      {{1, 8, kRate, 1}, {0x80}, 0, 0},
      {{2, 8, kRate, 2}, {0x00, 0xC0}, -32768, 64 << 8},
      {{1, 16, kRate, 2}, {0x34, 0x12}, 0x1234, 0x1234},
      {{2, 24, kRate, 6}, {0xFF, 0x34, 0x12, 0x00, 0x00, 0x80}, 0x1234, -32768},
      {{2, 32, kRate, 8}, {0, 0, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF}, 0x1234, -1},
  };
  for (const Case& c : cases) {
    Mixer m(kRate, 8);
    int id = m.create_buffer(c.format, uint32_t(c.frame.size()));
    ASSERT_GE(id, 0) << c.format.bits;
    m.write(id, 0, c.frame.data(), uint32_t(c.frame.size()));
    m.play(id, true);
    std::vector<int16_t> out = mix(m, 3);
    EXPECT_EQ(out[4], c.left) << c.format.bits << "/" << c.format.channels;
    EXPECT_EQ(out[5], c.right) << c.format.bits << "/" << c.format.channels;
  }
}

TEST(Mixer, RefusesLayoutsItCannotPlay) {
  Mixer m(kRate, 8);
  // Refused, in order: three channels, zero channels, 12 bits, a block align that is not channels
  // times bytes per sample, rate 0, and 0 bits.
  const PcmFormat refused[] = {
      {3, 16, kRate, 6}, {0, 16, kRate, 0}, {2, 12, kRate, 4}, {2, 24, kRate, 8}, {1, 16, 0, 2}, {1, 0, kRate, 1},
  };
  for (const PcmFormat& f : refused) EXPECT_EQ(m.create_buffer(f, 4096), -1) << f.channels << " " << f.bits;
  EXPECT_EQ(m.create_buffer({2, 16, kRate, 4}, 3), -1);  // no whole frame
}

TEST(Mixer, NewEightBitBufferIsSilent) {
  Mixer m(kRate, 8);
  // A new 8-bit ring has to start at the 0x80 midpoint, since zero bytes would play as full
  // negative scale.
  int id = m.create_buffer({1, 8, kRate, 1}, 100);
  m.play(id, true);
  for (int16_t s : mix(m, 50)) ASSERT_EQ(s, 0);
}

// A constant full-scale buffer shows the gains as levels.
std::vector<int16_t> constant_level(int32_t volume, int32_t pan) {
  Mixer m(kRate, 8);
  std::vector<uint8_t> ring(400);
  for (size_t i = 0; i < ring.size(); i += 2) {
    int16_t v = 20000;
    std::memcpy(&ring[i], &v, 2);
  }
  int id = m.create_buffer({2, 16, kRate, 4}, 400);
  m.write(id, 0, ring.data(), 400);
  m.set_volume(id, volume);
  m.set_pan(id, pan);
  m.play(id, true);
  return mix(m, 10);
}

TEST(Mixer, VolumeAndPanScaleEachSideInHundredthsOfADecibel) {
  struct Case {
    int32_t volume, pan;
    double left_db, right_db;  // expected, relative to the stored level
  };
  // Gains are in hundredths of a dB: volume lowers both sides, a negative pan lowers the right
  // side and a positive pan the left by |pan| / 100 dB, and the two add, so -600 with pan 1000
  // gives left -16 dB and right -6 dB. At ±10000 the far side is expected to be 0.
  const Case cases[] = {{0, 0, 0, 0}, {-600, 0, -6, -6}, {-2000, 0, -20, -20}, {0, -1000, 0, -10},
                        {-600, 1000, -16, -6}, {0, 10000, -1000, 0}, {0, -10000, 0, -1000}};
  for (const Case& c : cases) {
    std::vector<int16_t> out = constant_level(c.volume, c.pan);
    auto expect = [](double db) { return db <= -100 ? 0 : 20000 * std::pow(10.0, db / 20); };
    EXPECT_NEAR(out[0], expect(c.left_db), 1.0) << c.volume << " " << c.pan;
    EXPECT_NEAR(out[1], expect(c.right_db), 1.0) << c.volume << " " << c.pan;
  }
}

TEST(Mixer, SilentBufferStillMovesItsCursor) {
  Mixer m(kRate, 8);
  int id = m.create_buffer({2, 16, kRate, 4}, 400);
  m.set_volume(id, kSilentVolume);
  m.play(id, true);
  // With 130 frames from a 100-frame ring, the play cursor ends at frame 30 even though every
  // output sample is zero.
  for (int16_t s : mix(m, 130)) ASSERT_EQ(s, 0);
  uint32_t play = 0;
  m.cursors(id, &play, nullptr);
  EXPECT_EQ(play, 30u * 4);
}

TEST(Mixer, FrequencyStepsThroughTheRingWithLinearInterpolation) {
  Mixer m(kRate, 8);
  // Mono frames 0, 1000, 2000, ...
  std::vector<uint8_t> ring(200);
  for (int i = 0; i < 100; ++i) {
    int16_t v = int16_t(i * 300);
    std::memcpy(&ring[size_t(i) * 2], &v, 2);
  }
  int id = m.create_buffer({1, 16, kRate, 2}, 200);
  m.write(id, 0, ring.data(), 200);
  // At half the device rate, each output frame moves half a ring frame and interpolates: frame i
  // lands at i / 2, giving i * 150 from samples spaced 300 apart.
  m.set_frequency(id, kRate / 2);
  m.play(id, true);
  std::vector<int16_t> half = mix(m, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(half[size_t(2 * i)], i * 150) << i;
  m.set_frequency(id, kRate * 2);
  // Eight half steps left the position at frame 4 (1200); at twice the rate each output frame
  // moves two ring frames, so 600 apart.
  std::vector<int16_t> twice = mix(m, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(twice[size_t(2 * i)], 1200 + i * 600) << i;
}

TEST(Mixer, OneShotBufferStopsAtItsEnd) {
  Mixer m(kRate, 8);
  std::vector<uint8_t> ring = ramp16(10, 1);
  int id = m.create_buffer({1, 16, kRate, 2}, 20);
  m.write(id, 0, ring.data(), 20);
  m.play(id, false);
  // The 10-frame buffer plays once: output frame 9 (out[18]) is the last sample and frame 10
  // (out[20]) is silent.
  std::vector<int16_t> out = mix(m, 15);
  EXPECT_EQ(out[18], at16(ring, 9));
  EXPECT_EQ(out[20], 0);
  uint32_t play = 0, write = 0;
  m.cursors(id, &play, &write);
  EXPECT_EQ(play, write);  // stopped
}

TEST(Mixer, WritesWrapAtTheRingsEnd) {
  Mixer m(kRate, 8);
  int id = m.create_buffer({1, 16, kRate, 2}, 8);
  const uint8_t bytes[6] = {1, 0, 2, 0, 3, 0};
  // Six bytes at offset 6 of an 8-byte ring put sample 1 in frame 3 and wrap samples 2 and 3 into
  // frames 0 and 1, leaving frame 2 at zero; a write larger than the ring is refused.
  ASSERT_TRUE(m.write(id, 6, bytes, 6));
  EXPECT_FALSE(m.write(id, 0, bytes, 10));  // more than the ring
  m.play(id, true);
  std::vector<int16_t> out = mix(m, 4);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[2], 3);
  EXPECT_EQ(out[4], 0);
  EXPECT_EQ(out[6], 1);
}

TEST(Mixer, CaptureKeepsWhatWasMixed) {
  Mixer m(kRate, 8);
  int id = m.create_buffer({2, 16, kRate, 4}, 400);
  std::vector<uint8_t> ring = ramp16(100, 2);
  m.write(id, 0, ring.data(), 400);
  m.play(id, true);
  m.start_capture();
  std::vector<int16_t> a = mix(m, 30);
  std::vector<int16_t> b = mix(m, 30);
  a.insert(a.end(), b.begin(), b.end());
  // The capture holds every frame mixed since start_capture, across both mix calls, in order.
  EXPECT_EQ(m.take_capture(), a);
}

}  // namespace
}  // namespace mv
