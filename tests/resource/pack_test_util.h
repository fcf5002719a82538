/*
 * Builds inputs for pack-archive tests: seeded random bytes, repetitive text bytes, archives
 * assembled through pack::Writer, the index records read back from such an archive, and bare
 * headers. records_of expects the layout make_archive yields, with the index starting right after
 * kHeaderSize.
 */
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/le_reader.h"
#include "resource/pack_format.h"

namespace mv::test {

// A given seed always yields the same bytes, since mt19937 is deterministic; each byte keeps the
// low 8 bits of one output.
inline std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t(rng());
  return v;
}

inline std::vector<uint8_t> text_bytes(size_t n) {
  static const char kWords[] = "the quick brown fox jumps over the lazy dog ";
  std::vector<uint8_t> v(n);
  // Cycles over the 44 characters, terminator excluded; i = 13 gives (91 + 1) % 44 = 4, the 'q'.
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(kWords[(i * 7 + i / 13) % (sizeof kWords - 1)]);
  return v;
}

using PackFiles = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

inline std::vector<uint8_t> make_archive(const PackFiles& files, int level = 6) {
  pack::Writer w(level);
  for (auto& [name, bytes] : files) w.add(name, bytes.data(), bytes.size());
  return w.finish();
}

// The records of an archive built in memory.
inline std::vector<pack::Record> records_of(const std::vector<uint8_t>& archive) {
  pack::Header h;
  pack::read_header(archive.data(), archive.size(), h);
  std::vector<pack::Record> recs;
  pack::parse_index(archive.data() + pack::kHeaderSize, h.index_size, h.entry_count, recs);
  return recs;
}

// A header-only archive declaring `entries` entries.
inline std::vector<uint8_t> header_only(uint32_t version, uint32_t entries) {
  // Every other header byte stays zero and nothing follows, so any nonzero entries declares
  // entries that are not there.
  std::vector<uint8_t> v(pack::kHeaderSize, 0);
  v[0] = 'M', v[1] = 'P', v[2] = 'F', v[3] = 0;
  store_u32(&v[4], version);
  store_u32(&v[8], entries);
  return v;
}

}  // namespace mv::test
