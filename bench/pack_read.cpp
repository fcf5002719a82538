// Reading every entry of a large pack archive through the engine, beside a plain read of the
// archive's bytes and zlib's own uncompress of the deflated entries held in memory.
// The archive (mixed compressible and incompressible entries) is generated in a temporary
// folder at start; its size in MB is set with --mb=N (default 200).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/engine.h"
#include "resource/pack_archive.h"
#include "resource/pack_format.h"

namespace {

// Filled once by build_fixture before any benchmark runs, then only read.
struct Fixture {
  std::string folder;
  std::vector<std::string> names;
  // unpacked_total is the sum of all entry sizes; archive_size is the byte size of data.mpf.
  uint64_t unpacked_total = 0;
  uint64_t archive_size = 0;
  // The deflated entries' stored bytes and unpacked sizes, for the uncompress baseline.
  std::vector<std::vector<uint8_t>> deflated;
  // Parallel to deflated: index i holds the unpacked size of deflated[i].
  std::vector<uint32_t> deflated_sizes;
  uint64_t deflated_unpacked_total = 0;
};
Fixture g;

std::vector<uint8_t> make_entry(std::mt19937& rng, size_t n, bool compressible) {
  // rng() % 12 in make_entry must stay equal to this array's length.
  static const char* kWords[] = {"moon ", "garden ", "letter ", "rain ", "station ", "quiet ", "\x82\xa0", "\x81\x42 ",
                                 "evening ", "window ", "train ", "summer "};
  std::vector<uint8_t> v(n);
  // Incompressible entries are random bytes. Compressible ones are random words from the list, and
  // the last word is cut off at n bytes.
  if (!compressible) {
    for (auto& b : v) b = uint8_t(rng());
    return v;
  }
  size_t i = 0;
  while (i < n) {
    const char* w = kWords[rng() % 12];
    for (size_t k = 0; w[k] && i < n; ++k) v[i++] = uint8_t(w[k]);
  }
  return v;
}

void build_fixture(size_t megabytes) {
  char pattern[] = "/tmp/mv-bench-pack-XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  g.folder = pattern;
  std::mt19937 rng(42);
  mv::pack::Writer writer(6);
  // The target in bytes: 200 MB << 20 gives 209715200.
  const uint64_t target = uint64_t(megabytes) << 20;
  // The test comes before each entry, so the total can overshoot the target by up to one entry.
  for (int i = 0; g.unpacked_total < target; ++i) {
    // Entry sizes range from 64 KiB to 64 KiB + 2 MiB - 1.
    size_t n = 64 * 1024 + rng() % (2 * 1024 * 1024);
    bool compressible = i % 2 == 0;
    auto bytes = make_entry(rng, n, compressible);
    char name[64];
    // Names such as data\text00000.txt for even entries and data\image00001.png for odd ones. The
    // normalized form is what the benchmarks look up.
    std::snprintf(name, sizeof name, "data\\%s%05d.%s", compressible ? "text" : "image", i,
                  compressible ? "txt" : "png");
    writer.add(name, bytes.data(), bytes.size());
    g.names.push_back(mv::pack::normalize_name(name));
    g.unpacked_total += n;
  }
  // The file holds the header and index, followed by the entry data.
  auto head = writer.header_and_index();
  std::ofstream out(g.folder + "/data.mpf", std::ios::binary);
  out.write(reinterpret_cast<const char*>(head.data()), head.size());
  out.write(reinterpret_cast<const char*>(writer.data().data()), writer.data().size());
  out.close();
  g.archive_size = head.size() + writer.data().size();

  // An in-memory copy of the whole file, parsed again to find the deflated entries. data_position
  // is used as an offset from the start of the archive.
  std::vector<uint8_t> archive = head;
  archive.insert(archive.end(), writer.data().begin(), writer.data().end());
  mv::pack::Header h;
  mv::pack::read_header(archive.data(), archive.size(), h);
  std::vector<mv::pack::Record> records;
  // The index starts right after the header, at kHeaderSize.
  mv::pack::parse_index(archive.data() + mv::pack::kHeaderSize, h.index_size, h.entry_count, records);
  for (const auto& r : records) {
    // Only entries stored deflated feed the uncompress baseline.
    if (r.compression != mv::pack::kDeflated) continue;
    g.deflated.emplace_back(archive.begin() + r.data_position, archive.begin() + r.data_position + r.stored_size);
    g.deflated_sizes.push_back(r.unpacked_size);
    g.deflated_unpacked_total += r.unpacked_size;
  }
}

void BM_PackReadEveryEntry(benchmark::State& state) {
  mv::VirtualClock clock;
  mv::HeadlessDialogs dialogs(false);
  mv::DiskFileSystem fs(g.folder);
  mv::Engine engine({&clock, &dialogs, &fs});
  // The engine and its pack index are built once, outside the timed loop.
  if (mv::build_pack_index(engine) != 0) {
    state.SkipWithError("index failed");
    return;
  }
  for (auto _ : state) {
    for (const std::string& name : g.names) {
      mv::FileImage image;
      // Any result other than 2 from find_in_packs, or non-zero from read_pack_entry, ends the
      // benchmark as a failure.
      if (mv::find_in_packs(engine, image, name) != 2 || mv::read_pack_entry(engine, image, name) != 0) {
        state.SkipWithError("read failed");
        return;
      }
      benchmark::DoNotOptimize(image.data.data());
    }
  }
  // Throughput counts unpacked bytes, so it can be compared with the archive size read by the
  // plain baseline.
  state.SetBytesProcessed(int64_t(state.iterations() * g.unpacked_total));
}

void BM_PlainReadOfTheArchive(benchmark::State& state) {
  std::vector<uint8_t> buffer(g.archive_size);
  for (auto _ : state) {
    FILE* f = std::fopen((g.folder + "/data.mpf").c_str(), "rb");
    // Turns off stdio buffering, so fread passes the request straight to the system.
    std::setvbuf(f, nullptr, _IONBF, 0);
    size_t n = std::fread(buffer.data(), 1, buffer.size(), f);
    std::fclose(f);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * g.archive_size));
}

void BM_ZlibUncompressInMemory(benchmark::State& state) {
  std::vector<uint8_t> out;
  for (auto _ : state) {
    for (size_t i = 0; i < g.deflated.size(); ++i) {
      // Sized to the exact unpacked size. uncompress writes into out and sets n to the number of
      // bytes produced.
      out.resize(g.deflated_sizes[i]);
      uLongf n = g.deflated_sizes[i];
      if (uncompress(out.data(), &n, g.deflated[i].data(), uLong(g.deflated[i].size())) != Z_OK) {
        state.SkipWithError("uncompress failed");
        return;
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  // Counts only the unpacked bytes of the deflated entries.
  state.SetBytesProcessed(int64_t(state.iterations() * g.deflated_unpacked_total));
}

// Wall time, since these benchmarks spend time waiting on file reads.
BENCHMARK(BM_PackReadEveryEntry)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainReadOfTheArchive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZlibUncompressInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  size_t megabytes = 200;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    // --mb= is removed before benchmark::Initialize sees the arguments. A value that is not a
    // number, or is below 1, becomes 1 MB.
    if (std::strncmp(argv[i], "--mb=", 5) == 0) {
      megabytes = size_t(std::max(1, std::atoi(argv[i] + 5)));
    } else {
      args.push_back(argv[i]);
    }
  }
  int n = int(args.size());
  benchmark::Initialize(&n, args.data());
  // The fixture is built after flag parsing and before any benchmark runs.
  build_fixture(megabytes);
  std::fprintf(stderr, "archive: %zu entries, %.1f MB unpacked, %.1f MB on disk\n", g.names.size(),
               g.unpacked_total / 1048576.0, g.archive_size / 1048576.0);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Deletes the temporary folder and the archive in it.
  std::filesystem::remove_all(g.folder);
  return 0;
}
