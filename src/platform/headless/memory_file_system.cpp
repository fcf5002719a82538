/*
 * Holds files and folders in memory under normalised keys: components joined by backslashes and
 * ASCII letters lower-cased, so names that differ only in these ways reach the same entry. Each
 * stored file is a shared byte vector with a version number that grows on every store, and folders
 * live in a separate map. Writes succeed only where writable allows. replace_file imitates a save
 * through a temporary file, and an injected fault applies to a single call.
 */
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "common/cp932.h"
#include "platform/file_system.h"

namespace mv {

std::string MemoryFileSystem::key(std::string_view name) {
  std::string k;
  for_each_component(name, [&](std::string_view c) {
    // Empty and "." components are dropped; ".." is kept as written.
    if (c.empty() || c == ".") return;
    if (!k.empty()) k += '\\';
    k += c;
  });
  lower_ascii_in_place(k);
  return k;
}

void MemoryFileSystem::add_file(std::string_view name, std::vector<uint8_t> bytes) {
  std::string k = key(name);
  // A store puts in a new vector rather than changing the old one, so whoever still shares the old
  // vector keeps its bytes.
  files_[k] = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
  // Each store gets a fresh version, which file_stamp reports as the file's identity.
  versions_[k] = ++last_version_;
  // Every folder on the way exists too.
  std::string dir;
  std::vector<std::string> parts;
  for_each_component(k, [&](std::string_view c) { parts.emplace_back(c); });
  // All parts but the last are folders: storing "a\b\c.txt" marks "a" and "a\b".
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (!dir.empty()) dir += '\\';
    dir += parts[i];
    dirs_[dir] = true;
  }
}

void MemoryFileSystem::add_file(std::string_view name, std::string_view bytes) {
  add_file(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void MemoryFileSystem::add_directory(std::string_view name) { dirs_[key(name)] = true; }

const std::vector<uint8_t>* MemoryFileSystem::find(std::string_view name) const {
  auto it = files_.find(key(name));
  return it == files_.end() ? nullptr : it->second.get();
}

int MemoryFileSystem::open_count(std::string_view name) const {
  auto it = opens_.find(key(name));
  return it == opens_.end() ? 0 : it->second;
}

std::unique_ptr<ReadFile> MemoryFileSystem::open_read(std::string_view name) {
  std::string k = key(name);
  auto it = files_.find(k);
  if (it == files_.end()) return nullptr;
  // Opens are counted per key, and only when the file exists; open_count reports the count.
  ++opens_[k];
  return memory_read_file(it->second);
}

bool MemoryFileSystem::is_file(std::string_view name) { return files_.count(key(name)) != 0; }

bool MemoryFileSystem::is_directory(std::string_view name) {
  std::string k = key(name);
  // The empty key, the root, is always a folder.
  return k.empty() || dirs_.count(k) != 0;
}

bool MemoryFileSystem::writable(std::string_view name) const {
  // When the game folder is read-only, only names starting with a slash or backslash may be
  // written.
  return game_folder_writable_ || (!name.empty() && (name[0] == '/' || name[0] == '\\'));
}

bool MemoryFileSystem::write_file(std::string_view name, const void* data, size_t size) {
  if (!writable(name)) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  add_file(name, std::vector<uint8_t>(p, p + size));
  return true;
}

// Only the file entry is removed; its folders remain.
bool MemoryFileSystem::remove_file(std::string_view name) { return files_.erase(key(name)) != 0; }

std::vector<std::string> MemoryFileSystem::list_directory(std::string_view name) {
  std::string prefix = key(name);
  if (!prefix.empty()) prefix += '\\';
  std::vector<std::string> out;
  auto collect = [&](const std::string& k) {
    // Only keys strictly under the prefix match, and only those with no further backslash are
    // direct children; a key that is both a file and a folder is listed twice.
    if (k.size() <= prefix.size() || k.compare(0, prefix.size(), prefix) != 0) return;
    std::string rest = k.substr(prefix.size());
    if (rest.find('\\') == std::string::npos) out.push_back(rest);
  };
  for (auto& [k, v] : files_) collect(k);
  for (auto& [k, v] : dirs_) collect(k);
  return out;
}

std::string MemoryFileSystem::host_path(std::string_view name) {
  std::string k = key(name);
  // A name that exists gets a "mem:" path; any other name gets an empty string.
  return files_.count(k) || dirs_.count(k) ? "mem:" + k : std::string();
}

int MemoryFileSystem::create_directory(std::string_view name, bool) {
  if (!writable(name)) return EACCES;
  std::string dir;
  bool ok = true;
  for_each_component(key(name), [&](std::string_view c) {
    if (!dir.empty()) dir += '\\';
    dir += c;
    // The folders are still recorded when a file is in the way, and the error is returned only at
    // the end.
    if (files_.count(dir)) ok = false;  // a file stands where a folder should be
    dirs_[dir] = true;
  });
  return ok ? 0 : ENOTDIR;
}

int MemoryFileSystem::replace_file(std::string_view name, const void* data, size_t size) {
  if (!writable(name)) return EACCES;
  const std::string k = key(name);
  // The folder is everything before the last component (a trail byte may be a backslash).
  size_t last = 0;
  // for_each_component walks k itself, so c.data() points into k and its offset marks where the
  // last component starts; the folder drops that component and the backslash before it.
  for_each_component(k, [&](std::string_view c) { last = size_t(c.data() - k.data()); });
  const std::string folder = last ? k.substr(0, last - 1) : std::string();
  // The save fails when the folder is missing or when the name itself is a folder.
  if (!is_directory(folder) || dirs_.count(k)) return ENOENT;
  // The temporary file is a real entry of the folder, as on disk, so that a test sees one left
  // behind.
  std::string temp;
  do {
    // The serial counts up until a name is free, giving names such as ".save-3.tmp" in the folder.
    temp = (folder.empty() ? "" : folder + "\\") + ".save-" + std::to_string(++temp_serial_) + ".tmp";
  } while (files_.count(temp));
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  files_[temp] = bytes;
  const Fault fault = fault_;
  // The injected fault is taken and then cleared, so it affects this call only.
  fault_ = Fault::none;
  auto fail = [&](int error) {
    files_.erase(temp);
    return error;
  };
  const auto* p = static_cast<const uint8_t*>(data);
  if (fault == Fault::write) {
    bytes->assign(p, p + size / 2);  // a short write, then the error
    return fail(fault_error_);
  }
  bytes->assign(p, p + size);
  // A fault after the full write leaves the target unchanged and removes the temporary file.
  if (fault == Fault::fsync || fault == Fault::rename) return fail(fault_error_);
  // On success the target takes the temporary file's vector and a new version, as a rename would.
  files_[k] = bytes;
  versions_[k] = ++last_version_;
  files_.erase(temp);
  ++replaces_;
  return 0;
}

std::string MemoryFileSystem::real_path(std::string_view name) {
  std::string k = key(name);
  for (char& c : k)
    if (c == '\\') c = '/';
  // The root maps to "/memory", and "a\b" maps to "/memory/a/b".
  return k.empty() ? "/memory" : "/memory/" + k;
}

bool MemoryFileSystem::remove_directory(std::string_view name) {
  const std::string k = key(name);
  // Only an existing, empty, writable folder other than the root can be removed.
  if (k.empty() || !dirs_.count(k) || !list_directory(name).empty() || !writable(name)) return false;
  dirs_.erase(k);
  return true;
}

bool MemoryFileSystem::file_stamp(std::string_view name, FileStamp& out) {
  auto it = files_.find(key(name));
  if (it == files_.end()) return false;
  // A file's bytes are never changed once stored: every store is a new version.
  out = FileStamp();
  out.identity = versions_[it->first];
  out.size = it->second->size();
  return true;
}

}  // namespace mv
