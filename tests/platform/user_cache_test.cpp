// The user's cache file: where it lives ($XDG_CACHE_HOME, else ~/.cache), values kept per key
// with the other keys left alone, and keys or values that would break the line format refused.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/user_cache.h"
#include "support/scoped_env.h"
#include "support/test_paths.h"

namespace mv {
namespace {

using test::ScopedEnv;

TEST(UserCache, ValuesLiveUnderTheXdgCacheFolderOrTheHomeCache) {
  test::TempDir xdg, home;
  struct Case {
    const char* xdg;  // null: unset
    std::string file;
  } cases[] = {
      {xdg.path().c_str(), xdg / "mvengine/choices"},
      {nullptr, home / ".cache/mvengine/choices"},
      {"relative/dir", home / ".cache/mvengine/choices"},
  };
  ScopedEnv home_env("HOME", home.path().c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ScopedEnv xdg_env("XDG_CACHE_HOME", c.xdg);
    std::unique_ptr<UserCache> cache = open_user_cache("choices");
    ASSERT_NE(cache, nullptr);
    cache->write("present x11 :99 320x240 1.0", "renderer");
    struct stat st;
    ASSERT_EQ(::stat(c.file.c_str(), &st), 0);
    std::string value;
    ASSERT_TRUE(open_user_cache("choices")->read("present x11 :99 320x240 1.0", value));
    EXPECT_EQ(value, "renderer");
    ::unlink(c.file.c_str());
  }
}

TEST(UserCache, AKeyIsReplacedAndTheOthersStay) {
  test::TempDir xdg;
  ScopedEnv xdg_env("XDG_CACHE_HOME", xdg.path().c_str());
  std::unique_ptr<UserCache> cache = open_user_cache("choices");
  std::string value;
  EXPECT_FALSE(cache->read("a", value));
  cache->write("a", "1");
  cache->write("b", "2");
  cache->write("a", "3");
  // A prefix of a key is another key.
  cache->write("a b", "4");
  cache->write("tab\tkey", "5");
  cache->write("c", "line\nbreak");
  for (auto [key, expected] : {std::pair{"a", "3"}, {"b", "2"}, {"a b", "4"}}) {
    ASSERT_TRUE(cache->read(key, value)) << key;
    EXPECT_EQ(value, expected) << key;
  }
  EXPECT_FALSE(cache->read("tab\tkey", value));
  EXPECT_FALSE(cache->read("c", value));
  EXPECT_FALSE(cache->read("tab", value));
}

}  // namespace
}  // namespace mv
