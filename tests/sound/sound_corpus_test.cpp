// Every sound of the shared media corpus, broken ones too, through opening and streaming: the
// channels, rate and sample count the manifest gives, or the code the sound thread would stop
// with. Nothing may hang: every stream is filled to its end within a bound of fills.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sound/ogg_stream.h"
#include "sound/sound_channel.h"
#include "sound/sound_decoding.h"
#include "sound/sound_state.h"
#include "support/test_paths.h"

namespace mv {
namespace {

std::string corpus_dir() { return test::shared_dir() + "/testmedia"; }

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

struct Outcome {
  int code = 0;  // 0: it opened and streamed
  int channels = 0, rate = 0;
  int64_t samples = 0;
};

// Opens the file in a channel and fills one-second halves with one pass until the pass ends.
// The end position is moved past the length (which is cut to whole milliseconds), so the pass
// runs to the end of the decoded data.
Outcome stream_whole(const std::vector<uint8_t>& bytes, SoundFormat format, std::vector<uint8_t>* pcm = nullptr) {
  SoundState s;
  s.mixer = std::make_unique<Mixer>(44100, 1024);
  SoundChannel c;
  c.format = format;
  c.file_image = bytes;
  c.has_image = true;
  c.fill_loop_count = 1;
  Outcome out;
  if ((out.code = open_sound(s, c)) != 0) return out;
  out.channels = c.format_block.channels;
  out.rate = c.format_block.rate;
  if ((out.code = seek_sound(s, c, 0)) != 0) return out;
  c.end_position = INT32_MAX;
  int64_t previous = -1;
  for (int fills = 0; fills < 1000 && c.decoded_bytes != previous; ++fills) {
    previous = c.decoded_bytes;
    c.fill_offset = fills % 2 ? int32_t(c.bytes_per_second) : 0;
    if ((out.code = fill_half(s, c)) != 0) return out;
    if (pcm) pcm->insert(pcm->end(), c.decode_buffer.begin(), c.decode_buffer.begin() + c.bytes_per_second);
  }
  out.samples = c.decoded_bytes / c.format_block.block_align;
  return out;
}

struct Row {
  std::string path, kind;
  int channels = 0, rate = 0;
  int64_t samples = -1;
};

std::vector<Row> sound_rows() {
  std::vector<Row> rows;
  std::ifstream f(corpus_dir() + "/manifest.tsv");
  std::string line;
  std::getline(f, line);
  while (std::getline(f, line)) {
    std::vector<std::string> cols;
    std::stringstream ss(line);
    std::string col;
    while (std::getline(ss, col, '\t')) cols.push_back(col);
    if (cols.size() < 8 || (cols[1] != "wav" && cols[1] != "ogg")) continue;
    Row r{cols[0], cols[1]};
    r.channels = cols[5].empty() ? 0 : std::stoi(cols[5]);
    r.rate = cols[6].empty() ? 0 : std::stoi(cols[6]);
    r.samples = cols[7].empty() ? -1 : std::stoll(cols[7]);
    rows.push_back(r);
  }
  return rows;
}

// What the engine's rules give where the manifest's tools say something else, with the reason.
const std::map<std::string, Outcome>& expected_differently() {
  static const std::map<std::string, Outcome> table = {
      {"sound/ogg/generated/chained-2streams-cat-oggenc.ogg", {-1045}},  // two logical streams
      {"sound/ogg/generated/ffmpeg-flac-in-ogg-not-vorbis.ogg", {-1030}},
      {"sound/ogg/generated/ffmpeg-opus-in-ogg-not-vorbis.ogg", {-1030}},
      {"sound/wav/generated/sox-pcm-s16-6ch-44100-extensible.wav", {-10560}},  // converted, then 6 channels
      {"sound/wav/generated/sox-gsm610-mono-8000-sine440.wav", {0, 1, 8000, 8320}},  // padded to 320-sample blocks
      {"sound/wav/generated/ffmpeg-g726-mono-8000-sine440.wav", {-10200}},  // no G.726 codec for WAV
      {"broken/wav/unknown-format-tag-0x1234.wav", {-10200}},
      {"broken/wav/ima-adpcm-block-align-0.wav", {-10200}},  // the codec refuses block align 0
      {"broken/wav/block-align-0.wav", {-10560}},            // refused before any division
      {"broken/wav/fmt-size-14-waveformat.wav", {-10560}},   // no bits per sample: 0
      {"broken/ogg/page-corrupt-crc.ogg", {-90001}},         // vorbisfile reports the hole
      // 24-bit samples in 4-byte containers: block align 8 is not 2 x 3, no device buffer takes it.
      {"sound/wav/hound/pcmwaveformat-24bit-4byte-48kHz-stereo.wav", {-10560}},
  };
  return table;
}

TEST(SoundCorpus, EverySoundOpensAndStreamsOrStopsWithItsCode) {
  if (!std::ifstream(corpus_dir() + "/manifest.tsv")) GTEST_SKIP() << "no test media in " << corpus_dir();
  std::vector<Row> rows = sound_rows();
  ASSERT_FALSE(rows.empty());
  std::ostringstream report;
  int mismatches = 0;
  for (const Row& r : rows) {
    Outcome got = stream_whole(read_file(corpus_dir() + "/" + r.path), r.kind == "ogg" ? SoundFormat::ogg : SoundFormat::wav);
    auto special = expected_differently().find(r.path);
    Outcome want;
    if (special != expected_differently().end()) want = special->second;
    else if (r.samples < 0 || r.rate == 0) want.code = got.code != 0 ? got.code : 1;  // must fail
    else want = Outcome{0, r.channels, r.rate, r.samples};
    bool same = got.code == want.code && (got.code != 0 || (got.channels == want.channels && got.rate == want.rate &&
                                                             got.samples == want.samples));
    report << (same ? "  " : "! ") << r.path << ": code " << got.code << " " << got.channels << " ch " << got.rate
           << " Hz " << got.samples << " samples (want " << want.code << " " << want.channels << " " << want.rate
           << " " << want.samples << ")\n";
    mismatches += !same;
  }
  EXPECT_EQ(mismatches, 0) << report.str();
}

// The seeking sweep read one second at a time, a decoder opened and closed for each fill,
// matches vorbisfile's own continuous decode exactly.
TEST(SoundCorpus, SweepThroughOneSecondFillsEqualsTheContinuousDecode) {
  const std::string path = corpus_dir() + "/sound/ogg/generated/oggenc-stereo-44100-5s-sweep-for-seeking.ogg";
  std::vector<uint8_t> bytes = read_file(path);
  if (bytes.empty()) GTEST_SKIP() << "no test media in " << corpus_dir();
  std::vector<uint8_t> filled;
  Outcome o = stream_whole(bytes, SoundFormat::ogg, &filled);
  ASSERT_EQ(o.code, 0);

  int64_t position = 0;
  OggMemoryStream stream{bytes.data(), bytes.size(), &position};
  OggVorbis_File vf;
  ASSERT_EQ(open_ogg_memory(vf, stream), 0);
  std::vector<uint8_t> continuous;
  char chunk[4096];
  int section = 0;
  for (long n; (n = ov_read(&vf, chunk, sizeof chunk, 0, 2, 1, &section)) > 0;) continuous.insert(continuous.end(), chunk, chunk + n);
  ov_clear(&vf);
  ASSERT_EQ(continuous.size(), 220500u * 4);
  ASSERT_GE(filled.size(), continuous.size());
  EXPECT_TRUE(std::equal(continuous.begin(), continuous.end(), filled.begin()));
  for (size_t i = continuous.size(); i < filled.size(); ++i) ASSERT_EQ(filled[i], 0) << i;
}

}  // namespace
}  // namespace mv
