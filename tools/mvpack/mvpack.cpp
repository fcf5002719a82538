// mvpack: builds, lists, checks and unpacks .mpf pack archives, and appends an archive to an
// engine executable so a game ships as one file.
//
//   mvpack create ARCHIVE FOLDER [--level N]
//   mvpack list ARCHIVE
//   mvpack verify ARCHIVE
//   mvpack extract ARCHIVE FOLDER
//   mvpack append ENGINE ARCHIVE OUTPUT [--preview BITMAP]
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/cp932.h"
#include "common/le_reader.h"
#include "host/exe_trailer.h"
#include "platform/host_file.h"
#include "platform/text_codec.h"
#include "resource/pack_format.h"
#include "tool_options.h"

namespace fs = std::filesystem;
using namespace mv;

namespace {

constexpr char kUsage[] =
    "usage: mvpack create ARCHIVE FOLDER [--level N]\n"
    "       mvpack list ARCHIVE\n"
    "       mvpack verify ARCHIVE\n"
    "       mvpack extract ARCHIVE FOLDER\n"
    "       mvpack append ENGINE ARCHIVE OUTPUT [--preview BITMAP]\n"
    "       mvpack --help | --version\n";

int usage() { return tools::usage_error(kUsage); }

// Reading up to end of file is not a failure; false means only that the file could not be opened
// or that a read error set badbit.
bool read_file(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

// The parts are written back to back into one truncated file. A stream that failed to open or
// failed on any write stays failed, so the single flush result covers every part.
bool write_parts(const std::string& path, std::initializer_list<const std::vector<uint8_t>*> parts) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const auto* p : parts) out.write(reinterpret_cast<const char*>(p->data()), std::streamsize(p->size()));
  return bool(out.flush());
}

// An archive read whole, with its records checked against its size.
struct Archive {
  std::vector<uint8_t> bytes;
  std::vector<pack::Record> records;
};

// Checks run in order, each with its own message: the file is unreadable, the header or signature
// is bad, the version is older than the oldest supported one, and finally the index does not fit
// after the header or does not parse.
bool open_archive(const std::string& path, Archive& a) {
  if (!read_file(path, a.bytes)) {
    std::fprintf(stderr, "mvpack: cannot read %s\n", path.c_str());
    return false;
  }
  pack::Header h;
  if (!pack::read_header(a.bytes.data(), a.bytes.size(), h) || !h.signature_ok) {
    std::fprintf(stderr, "mvpack: %s is not a pack archive\n", path.c_str());
    return false;
  }
  if (h.version < pack::kOldestVersion) {
    std::fprintf(stderr, "mvpack: %s has format version %u, older than %u\n", path.c_str(), h.version,
                 pack::kOldestVersion);
    return false;
  }
  // The header size and index size are added in 64 bits, so a huge index_size cannot wrap around
  // and pass the size check.
  if (pack::kHeaderSize + uint64_t(h.index_size) > a.bytes.size() ||
      !pack::parse_index(a.bytes.data() + pack::kHeaderSize, h.index_size, h.entry_count, a.records)) {
    std::fprintf(stderr, "mvpack: the index of %s is damaged\n", path.c_str());
    return false;
  }
  return true;
}

std::string shown(const std::string& cp932_name) { return cp932_to_utf8(cp932_name); }

// The entry's bytes, unpacked; repairs a damaged block from the parity record. Empty string
// as `problem` when all is well.
bool unpack_entry(const Archive& a, const pack::Record& r, std::vector<uint8_t>& out, std::string& problem) {
  problem.clear();
  // Compression values above 1 are refused on top of whatever sizes_plausible rejects, so only
  // stored and zlib entries reach the code below.
  if (!pack::sizes_plausible(r.compression, r.unpacked_size, r.stored_size) || r.compression > 1) {
    problem = "sizes or compression are invalid";
    return false;
  }
  // The 64-bit sum keeps data_position plus stored_size from wrapping before it is compared with
  // the archive length.
  if (uint64_t(r.data_position) + r.stored_size > a.bytes.size()) {
    problem = "data lies past the end of the archive";
    return false;
  }
  std::vector<uint8_t> stored(a.bytes.begin() + r.data_position, a.bytes.begin() + r.data_position + r.stored_size);
  // The parity record is taken to start right after the stored bytes, and everything up to the
  // archive's end is passed along. If an entry at 900 with 100 bytes ends a 1000-byte archive,
  // parity_at is 1000, the pointer is clamped to the end and parity_size is 0.
  uint64_t parity_at = uint64_t(r.data_position) + r.stored_size;
  size_t parity_size = parity_at < a.bytes.size() ? a.bytes.size() - size_t(parity_at) : 0;
  int repaired = pack::repair_with_parity(stored.data(), r.stored_size, r.checksum,
                                          a.bytes.data() + std::min<uint64_t>(parity_at, a.bytes.size()), parity_size);
  // A negative result means repair failed. A positive result means blocks in the local copy were
  // fixed; the entry is still returned, with a note in problem, so callers must test the return
  // value and not whether problem is empty.
  if (repaired < 0) {
    problem = "damaged beyond repair";
    return false;
  }
  if (repaired > 0) problem = "repaired from parity";
  if (r.compression == pack::kStored) {
    out = std::move(stored);
    return true;
  }
  out.resize(r.unpacked_size);
  // produced goes in as the buffer capacity and comes back as the length zlib wrote, which must
  // equal the declared unpacked size exactly.
  uLongf produced = r.unpacked_size;
  if (uncompress(out.data(), &produced, stored.data(), r.stored_size) != Z_OK || produced != r.unpacked_size) {
    problem = "does not unpack to its declared size";
    return false;
  }
  return true;
}

int cmd_create(const std::string& archive, const std::string& folder, int level) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    std::fprintf(stderr, "mvpack: %s is not a folder\n", folder.c_str());
    return 1;
  }
  // The walk stops quietly at the first traversal error. The paths are sorted so entries are added
  // in path order, whatever order the file system lists them in.
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file()) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  pack::Writer writer(level);
  for (const fs::path& file : files) {
    // An entry name is the path relative to folder, with forward slashes, converted from UTF-8 to
    // CP932 for storage.
    std::string rel = fs::relative(file, folder).generic_string();
    std::string name = utf8_to_cp932(rel);
    std::vector<uint8_t> bytes;
    std::string error;
    if (!read_file(file.string(), bytes)) {
      std::fprintf(stderr, "mvpack: cannot read %s\n", file.c_str());
      return 1;
    }
    if (!writer.add(name, bytes.data(), bytes.size(), &error)) {
      std::fprintf(stderr, "mvpack: %s: %s\n", rel.c_str(), error.c_str());
      return 1;
    }
  }
  // The archive is the header and index, followed by the data the writer has collected from every
  // add.
  std::vector<uint8_t> head = writer.header_and_index();
  if (!write_parts(archive, {&head, &writer.data()})) {
    std::fprintf(stderr, "mvpack: cannot write %s\n", archive.c_str());
    return 1;
  }
  std::printf("%zu files packed into %s\n", writer.entry_count(), archive.c_str());
  return 0;
}

int cmd_list(const std::string& path) {
  Archive a;
  if (!open_archive(path, a)) return 1;
  for (const pack::Record& r : a.records) {
    // The columns are unpacked size, stored size, method, content type, and the name converted to
    // UTF-8 for display.
    std::printf("%10u %10u %s type %u  %s\n", r.unpacked_size, r.stored_size, r.compression ? "zlib  " : "stored",
                r.content_type, shown(r.name).c_str());
  }
  std::printf("%zu entries\n", a.records.size());
  return 0;
}

int cmd_verify(const std::string& path) {
  Archive a;
  if (!open_archive(path, a)) return 1;
  int damaged = 0;
  for (const pack::Record& r : a.records) {
    std::string name = shown(r.name);
    if (uint64_t(r.data_position) + r.stored_size > a.bytes.size()) {
      std::printf("DAMAGED %s: data lies past the end of the archive\n", name.c_str());
      ++damaged;
      continue;
    }
    const uint8_t* stored = a.bytes.data() + r.data_position;
    // Every block against its check value in the parity record.
    uint64_t parity_at = uint64_t(r.data_position) + r.stored_size;
    // The parity record is read as a u32 length, a u32 block count, a 2-byte check per block, and
    // then kParityLength more bytes. pr.has confirms that all of this lies inside the archive
    // before any block is compared.
    LeReader pr(a.bytes.data(), a.bytes.size(), size_t(std::min<uint64_t>(parity_at, a.bytes.size())));
    uint32_t length = pr.u32();
    uint32_t blocks = pr.u32();
    uint32_t expected_blocks = pack::parity_block_count(r.stored_size);
    std::string bad_blocks;
    if (!pr.ok() || length != pack::kParityLength || blocks != expected_blocks ||
        !pr.has(size_t(blocks) * 2 + pack::kParityLength)) {
      bad_blocks = " parity record";
    } else {
      for (uint32_t j = 0; j < blocks; ++j) {
        // Indices of mismatching blocks are collected as text, for example " 0 3", which is
        // printed after "bad blocks".
        if (pack::block_check(stored, r.stored_size, j) != load_u16(pr.here() + 2 * j)) {
          bad_blocks += " " + std::to_string(j);
        }
      }
    }
    // The checksum is taken over the stored bytes as they sit in the archive, before any repair.
    // unpack_entry works on a copy, so a repairable entry reports both the failed checks and
    // "repaired from parity".
    bool checksum_ok = pack::entry_checksum(stored, r.stored_size) == r.checksum;
    std::vector<uint8_t> out;
    std::string problem;
    bool readable = unpack_entry(a, r, out, problem);
    // An entry counts as sound only when its checksum matches, every block check matches and it
    // unpacks.
    if (checksum_ok && bad_blocks.empty() && readable) continue;
    ++damaged;
    std::printf("DAMAGED %s:%s%s%s%s\n", name.c_str(), checksum_ok ? "" : " checksum fails;",
                bad_blocks.empty() ? "" : (" bad blocks" + bad_blocks + ";").c_str(),
                problem.empty() ? "" : " ", problem.c_str());
  }
  std::printf("%zu entries, %d damaged\n", a.records.size(), damaged);
  return damaged ? 1 : 0;
}

int cmd_extract(const std::string& path, const std::string& folder) {
  Archive a;
  if (!open_archive(path, a)) return 1;
  int failures = 0;
  for (const pack::Record& r : a.records) {
    std::string name = shown(r.name);
    // Names that could place a file outside folder are refused before anything is unpacked; the
    // remaining entries are still extracted.
    if (!pack::is_safe_entry_name(r.name)) {
      std::fprintf(stderr, "mvpack: refusing to write %s outside %s\n", name.c_str(), folder.c_str());
      ++failures;
      continue;
    }
    std::vector<uint8_t> bytes;
    std::string problem;
    if (!unpack_entry(a, r, bytes, problem)) {
      std::fprintf(stderr, "mvpack: %s: %s\n", name.c_str(), problem.c_str());
      ++failures;
      continue;
    }
    fs::path target = folder;
    // The target path is built one name component at a time, with each component converted from
    // CP932 to UTF-8.
    for_each_component(r.name, [&](std::string_view c) { target /= cp932_to_utf8(c); });
    std::error_code ec;
    // A failure to create directories is not reported separately; it shows up as the write failure
    // below.
    fs::create_directories(target.parent_path(), ec);
    if (!write_parts(target.string(), {&bytes})) {
      std::fprintf(stderr, "mvpack: cannot write %s\n", target.c_str());
      ++failures;
    }
  }
  // Extraction carries on past failed entries and returns status 1 if any entry failed.
  return failures ? 1 : 0;
}

int cmd_append(const std::string& engine_path, const std::string& archive_path, const std::string& output,
               const std::string& preview_path) {
  std::unique_ptr<ReadFile> engine_file = open_host_file(engine_path);
  // The ELF image size is the length of the executable before anything appended to it. A result of
  // 0 is treated as not an engine, and images above UINT32_MAX are refused.
  uint64_t image = engine_file ? elf_image_size(*engine_file) : 0;
  engine_file.reset();
  if (image == 0 || image > UINT32_MAX) {
    std::fprintf(stderr, "mvpack: %s is not an engine executable\n", engine_path.c_str());
    return 1;
  }
  std::vector<uint8_t> exe, archive, preview;
  Archive check;
  // The archive is fully opened and its index checked, so a damaged archive is not appended;
  // open_archive prints its own message.
  if (!read_file(engine_path, exe) || !open_archive(archive_path, check)) return 1;
  archive = std::move(check.bytes);
  if (!preview_path.empty() && !read_file(preview_path, preview)) {
    std::fprintf(stderr, "mvpack: cannot read %s\n", preview_path.c_str());
    return 1;
  }
  exe.resize(size_t(image));  // drops whatever an earlier append left behind the image
  // The trailer holds a 4-byte signature, then a u32 of the trailer size plus the preview size,
  // then a u32 preview size, with the rest zero. The output is image, trailer, preview, archive;
  // without a preview the second field is just kExeTrailerSize and the third is 0.
  std::vector<uint8_t> trailer(kExeTrailerSize, 0);
  std::copy(kExeTrailerSignature, kExeTrailerSignature + 4, trailer.begin());
  store_u32(&trailer[4], kExeTrailerSize + uint32_t(preview.size()));
  store_u32(&trailer[8], uint32_t(preview.size()));
  if (!write_parts(output, {&exe, &trailer, &preview, &archive})) {
    std::fprintf(stderr, "mvpack: cannot write %s\n", output.c_str());
    return 1;
  }
  ::chmod(output.c_str(), 0755);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (tools::answer_help_or_version(argc, argv, "mvpack", kUsage)) return 0;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  const std::string& cmd = args[0];
  // Arguments are positional, and "--level N" is accepted only after the archive and folder. The
  // level defaults to 6. atoi turns non-numeric text into 0, so "--level x" means level 0.
  if (cmd == "create" && (args.size() == 3 || (args.size() == 5 && args[3] == "--level"))) {
    int level = args.size() == 5 ? std::atoi(args[4].c_str()) : 6;
    if (level < 0 || level > 9) return usage();
    return cmd_create(args[1], args[2], level);
  }
  if (cmd == "list" && args.size() == 2) return cmd_list(args[1]);
  if (cmd == "verify" && args.size() == 2) return cmd_verify(args[1]);
  if (cmd == "extract" && args.size() == 3) return cmd_extract(args[1], args[2]);
  // "--preview BITMAP" is accepted only after the engine, archive and output paths; an empty path
  // means no preview.
  if (cmd == "append" && (args.size() == 4 || (args.size() == 6 && args[4] == "--preview"))) {
    return cmd_append(args[1], args[2], args[3], args.size() == 6 ? args[5] : std::string());
  }
  return usage();
}
