// Saving and loading a save file of all 1,024 blocks through the engine: four 1280 x 720
// pictures that compress like artwork, a 10,000-element integer array, a 1,000-element text
// array and 1,018 single variables. Each operation runs on the memory folder and on disk, beside
// its yardstick in the same run: a reset deflate stream over the same payloads (saving), zlib's
// uncompress of the same streams (loading), and write + fsync of the same bytes with the rename
// and folder fsync that make a replace last (durability).
// The "Vs" benchmarks run an operation and its yardstick in alternation and report both medians
// and their ratio: on a machine others share, that comparison is the one to trust.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "graphics/display_tree.h"
#include "host/engine.h"
#include "save/block_payload.h"
#include "save/save_commands.h"
#include "save/save_state.h"
#include "script/variables.h"

namespace {

constexpr int kPictures = 4, kArray = 1000, kTexts = 1001, kFirstSingle = 1002, kSingles = 1018;

struct Game {
  mv::VirtualClock clock;
  mv::HeadlessDialogs dialogs{false};
  mv::MemoryFileSystem memory;
  std::unique_ptr<mv::DiskFileSystem> disk;
  std::string folder;
  std::unique_ptr<mv::Engine> engine;
  std::vector<std::vector<uint8_t>> payloads;  // block k's payload at k - 1
  std::vector<std::vector<uint8_t>> blocks;    // block k's content at k - 1
  uint64_t payload_bytes = 0, stored_bytes = 0;
};

Game& game() {
  static Game* g = [] {
    auto* g = new Game;
    char pattern[] = "/tmp/mv-bench-save-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    g->folder = pattern;
    g->disk = std::make_unique<mv::DiskFileSystem>(g->folder);
    g->engine = std::make_unique<mv::Engine>(mv::PlatformServices{&g->clock, &g->dialogs, &g->memory});
    mv::Engine& e = *g->engine;
    e.variables.resize(kFirstSingle + kSingles);
    if (mv::create_startup_display_tree(e, 1280, 720) != 0) std::abort();
    std::mt19937 rng(7);
    // Pictures: smooth shading with a little grain, about 45 % of their size after deflate.
    for (int p = 0; p < kPictures; ++p) {
      mv::DisplayObject* o = mv::create_image_object(e, "W0/pic" + std::to_string(p), 1);
      if (!o || !mv::allocate_pixels(*o, 1280, 720)) std::abort();
      for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1280; ++x) {
          uint8_t* px = o->pixel_at(x, y);
          const int grain = int(rng() % 4);
          px[0] = uint8_t((x / 5 + y / 9 + p * 40) + grain);
          px[1] = uint8_t((x / 7 + 2 * y / 5) + grain);
          px[2] = uint8_t((3 * x / 11 + y / 3) + grain);
          px[3] = 255;
        }
    }
    const int64_t ten_thousand[] = {10000}, thousand[] = {1000};
    mv::InitialValue zero;
    mv::declare_variable(e, kArray, mv::VariableType::integer, 1, ten_thousand, zero);
    mv::declare_variable(e, kTexts, mv::VariableType::text, 1, thousand, zero);
    for (int i = 0; i < 10000; ++i) e.variables[kArray].integers[size_t(i)] = int64_t(rng() % 100000);
    for (int i = 0; i < 1000; ++i) e.variables[kTexts].texts[size_t(i)] = "\x82\xa0 line " + std::to_string(i * 7);
    for (int i = 0; i < kSingles; ++i) {
      const int n = kFirstSingle + i;
      mv::declare_variable(e, n, mv::VariableType(1 + i % 3), 0, nullptr, zero);
      if (i % 3 == 0) mv::store_integer_element(e, n, 0, i);
      if (i % 3 == 1) mv::store_real_element(e, n, 0, i * 0.5);
      if (i % 3 == 2) mv::store_text_element(e, n, 0, "flag " + std::to_string(i));
    }
    return g;
  }();
  return *g;
}

// The request of block k (1 ... 1024).
mv::BlockRequest request(int k) {
  mv::BlockRequest r;
  r.has_block = true;
  r.block = k;
  if (k <= kPictures) {
    r.object = true;
    r.object_name = "pic" + std::to_string(k - 1);
  } else if (k == kPictures + 1) {
    r.variable = kArray, r.whole = true;
  } else if (k == kPictures + 2) {
    r.variable = kTexts, r.whole = true;
  } else {
    r.variable = kFirstSingle + (k - kPictures - 3);
  }
  return r;
}

mv::Engine& use(mv::FileSystem& fs) {
  mv::Engine& e = *game().engine;
  e.platform.files = &fs;
  e.interpreter.opcode = 61;
  return e;
}

// Makes pending blocks first ... last and writes them into the file when `file` is set.
void save(mv::Engine& e, int first, int last, bool file) {
  for (int k = first; k <= last; ++k)
    if (mv::save_blocks_to_file(e, request(k)) != 0) std::abort();
  if (file) {
    mv::BlockRequest w;
    w.has_file = true;
    w.file = "bench";
    if (mv::save_blocks_to_file(e, w) != 0) std::abort();
  }
}

// The payloads and block contents, for the yardsticks.
void collect(Game& g) {
  if (!g.payloads.empty()) return;
  mv::Engine& e = use(g.memory);
  for (int k = 1; k <= mv::kBlockCount; ++k) {
    mv::BlockRequest r = request(k);
    std::vector<uint8_t> p;
    if (r.object)
      mv::encode_image_payload(*mv::display_object_of(mv::find_node(e, e.trees.display.get(), "W0/" + r.object_name, 0)), p);
    else
      mv::encode_variable_payload(e, r.variable, 0, r.whole, p);
    g.payload_bytes += p.size();
    g.payloads.push_back(std::move(p));
  }
  save(e, 1, mv::kBlockCount, false);
  for (auto& slot : mv::save_state(e).pending) {
    g.stored_bytes += slot.size() - mv::kBlockHeader;
    g.blocks.push_back(std::move(slot));
    slot = {};
  }
}

mv::FileSystem& folder(benchmark::State& state) {
  return state.range(0) ? static_cast<mv::FileSystem&>(*game().disk) : game().memory;
}

void BM_SaveNew(benchmark::State& state) {
  collect(game());
  mv::FileSystem& fs = folder(state);
  mv::Engine& e = use(fs);
  for (auto _ : state) {
    state.PauseTiming();
    fs.remove_file("save/bench.sd");
    state.ResumeTiming();
    save(e, 1, mv::kBlockCount, true);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(game().payload_bytes));
}

void BM_ReplaceOne(benchmark::State& state) {
  mv::FileSystem& fs = folder(state);
  mv::Engine& e = use(fs);
  save(e, 1, mv::kBlockCount, true);
  for (auto _ : state) save(e, 500, 500, true);
}

void BM_AppendOne(benchmark::State& state) {
  mv::FileSystem& fs = folder(state);
  mv::Engine& e = use(fs);
  for (auto _ : state) {
    state.PauseTiming();
    fs.remove_file("save/bench.sd");
    save(e, 1, mv::kBlockCount - 1, true);
    state.ResumeTiming();
    save(e, mv::kBlockCount, mv::kBlockCount, true);
  }
}

void BM_LoadAll(benchmark::State& state) {
  collect(game());
  mv::FileSystem& fs = folder(state);
  mv::Engine& e = use(fs);
  save(e, 1, mv::kBlockCount, true);
  e.interpreter.opcode = 36;
  for (auto _ : state)
    for (int k = 1; k <= mv::kBlockCount; ++k) {
      mv::BlockRequest r = request(k);
      r.has_file = true;
      r.file = "bench";
      if (mv::load_block_from_file(e, r) != 0) std::abort();
    }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(game().payload_bytes));
}

// Yardstick of saving: the same payloads through one reset deflate stream at level 1.
void deflate_peer(z_stream& z, std::vector<uint8_t>& out) {
  for (const auto& p : game().payloads) {
    deflateReset(&z);
    out.resize(compressBound(p.size()));
    z.next_in = const_cast<uint8_t*>(p.data());
    z.avail_in = uInt(p.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_DeflatePeer(benchmark::State& state) {
  Game& g = game();
  collect(g);
  z_stream z{};
  deflateInit(&z, 1);
  std::vector<uint8_t> out;
  for (auto _ : state) deflate_peer(z, out);
  deflateEnd(&z);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g.payload_bytes));
  state.counters["stored_percent"] = 100.0 * double(g.stored_bytes) / double(g.payload_bytes);
}

// Yardstick of loading: zlib's uncompress of the same streams.
void uncompress_peer(std::vector<uint8_t>& out) {
  Game& g = game();
  for (size_t i = 0; i < g.blocks.size(); ++i) {
    const auto& b = g.blocks[i];
    out.resize(g.payloads[i].size());
    uLongf n = out.size();
    if (uncompress(out.data(), &n, b.data() + mv::kBlockHeader, b.size() - mv::kBlockHeader) != Z_OK) std::abort();
  }
}

void BM_UncompressPeer(benchmark::State& state) {
  Game& g = game();
  collect(g);
  std::vector<uint8_t> out;
  for (auto _ : state) uncompress_peer(out);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g.payload_bytes));
}

template <typename F>
double elapsed_ms(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The save file's bytes as they are on disk.
std::vector<uint8_t> disk_file_bytes(Game& g) {
  std::unique_ptr<mv::ReadFile> f = g.disk->open_read("save/bench.sd");
  std::vector<uint8_t> b(size_t(f->size()));
  f->read(b.data(), b.size());
  return b;
}

// Yardstick of a durable write: the save file's bytes written to a new file beside it and
// fsync'd, then one folder fsync that has something to carry. A folder fsync after creating and
// fsyncing a file finds nothing left to write, so the new file is first renamed over an older
// copy of the same size: the least any durable replace pays (the rename and freeing the old
// blocks reach the device with the folder).
double durable_write_peer_ms(Game& g, const std::vector<uint8_t>& bytes) {
  const std::string path = g.folder + "/save/bench.sd.peer";
  const std::string temp = path + ".new";
  if (::access(path.c_str(), F_OK) != 0) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) || ::fsync(fd) != 0) std::abort();
    ::close(fd);
  }
  return elapsed_ms([&] {
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) || ::fsync(fd) != 0) std::abort();
    ::close(fd);
    if (::rename(temp.c_str(), path.c_str()) != 0) std::abort();
    int dir = ::open((g.folder + "/save").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(dir);
    ::close(dir);
  });
}

void BM_DurableWritePeer(benchmark::State& state) {
  Game& g = game();
  mv::Engine& e = use(*g.disk);
  save(e, 1, mv::kBlockCount, true);
  const std::vector<uint8_t> bytes = disk_file_bytes(g);
  for (auto _ : state) {
    state.SetIterationTime(durable_write_peer_ms(g, bytes) / 1000);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// Each operation against its yardstick in alternation, so that both meet the same load of a
// shared machine and the same state of the disk; the medians and their ratio are reported.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

template <typename Operation, typename Peer>
void interleave(benchmark::State& state, int rounds, Operation operation, Peer peer) {
  std::vector<double> ours, theirs;
  for (auto _ : state) {
    for (int r = 0; r < rounds; ++r) {
      ours.push_back(elapsed_ms(operation));
      theirs.push_back(peer());
    }
  }
  const double a = median(ours), b = median(theirs);
  state.counters["engine_ms"] = a;
  state.counters["peer_ms"] = b;
  state.counters["ratio"] = b > 0 ? a / b : 0;
}

// Replacing one block of the full file on disk against a durable write of the same bytes.
void BM_ReplaceOneVsDurableWrite(benchmark::State& state) {
  Game& g = game();
  collect(g);
  mv::Engine& e = use(*g.disk);
  save(e, 1, mv::kBlockCount, true);
  const std::vector<uint8_t> bytes = disk_file_bytes(g);
  interleave(state, int(state.range(0)), [&] { save(e, 500, 500, true); },
             [&] { return durable_write_peer_ms(g, bytes); });
}

// Loading every block from disk against uncompress of the same streams.
void BM_LoadAllVsUncompress(benchmark::State& state) {
  Game& g = game();
  collect(g);
  mv::Engine& e = use(*g.disk);
  save(e, 1, mv::kBlockCount, true);
  e.interpreter.opcode = 36;
  std::vector<uint8_t> out;
  auto load_all = [&] {
    for (int k = 1; k <= mv::kBlockCount; ++k) {
      mv::BlockRequest r = request(k);
      r.has_file = true;
      r.file = "bench";
      if (mv::load_block_from_file(e, r) != 0) std::abort();
    }
  };
  interleave(state, int(state.range(0)), load_all, [&] { return elapsed_ms([&] { uncompress_peer(out); }); });
}

// Saving the full file on disk against the reset deflate stream over the same payloads.
void BM_SaveNewVsDeflate(benchmark::State& state) {
  Game& g = game();
  collect(g);
  mv::Engine& e = use(*g.disk);
  z_stream z{};
  deflateInit(&z, 1);
  std::vector<uint8_t> out;
  interleave(
      state, int(state.range(0)),
      [&] {
        g.disk->remove_file("save/bench.sd");
        save(e, 1, mv::kBlockCount, true);
      },
      [&] { return elapsed_ms([&] { deflate_peer(z, out); }); });
  deflateEnd(&z);
}

BENCHMARK(BM_SaveNew)->Arg(0)->Arg(1)->ArgName("disk")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeflatePeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceOne)->Arg(0)->Arg(1)->ArgName("disk")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendOne)->Arg(0)->Arg(1)->ArgName("disk")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DurableWritePeer)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAll)->Arg(0)->Arg(1)->ArgName("disk")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UncompressPeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveNewVsDeflate)->Arg(9)->ArgName("rounds")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceOneVsDurableWrite)->Arg(21)->ArgName("rounds")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAllVsUncompress)->Arg(15)->ArgName("rounds")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::filesystem::remove_all(game().folder);
  return 0;
}
