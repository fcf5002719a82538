#pragma once
// Small facts worth keeping between runs on this machine (what a start-up speed test chose...),
// stored by key. Losing them costs only the time to find them again.
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace mv {

class UserCache {
 public:
  virtual ~UserCache() = default;
  // The value kept under the key; false when there is none.
  virtual bool read(std::string_view key, std::string& value) = 0;
  // Keeps a value under the key (best effort: a cache that cannot be written is no error).
  virtual void write(std::string_view key, std::string_view value) = 0;
};

// The twin: values in memory.
class MemoryUserCache final : public UserCache {
 public:
  bool read(std::string_view key, std::string& value) override {
    auto it = values_.find(std::string(key));
    if (it == values_.end()) return false;
    value = it->second;
    return true;
  }
  void write(std::string_view key, std::string_view value) override { values_[std::string(key)] = value; }

 private:
  std::map<std::string, std::string> values_;
};

// The cache file `name` in $XDG_CACHE_HOME/mvengine/ (else ~/.cache/mvengine/): one line per key,
// the key and the value separated by a tab. A key or value holding a tab or a line break is not
// kept.
std::unique_ptr<UserCache> open_user_cache(std::string_view name);

}  // namespace mv
