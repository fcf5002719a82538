// The demo's message window run headless: clicks pressed by --click-every continue its click
// wait; without them the demo gives the wait up after ten seconds and still ends.
#include <gtest/gtest.h>

#include <string>

#include "support/process.h"
#include "support/test_paths.h"

namespace mv {
namespace {

TEST(DemoTalk, HeadlessClicksContinueTheWaitAndWithoutThemItIsGivenUp) {
  struct Case {
    const char* options;
    const char* ending;
  };
  const Case cases[] = {{"--click-every 20 ", "[\"clicked\"]"}, {"", "[\"gave up\"]"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    test::TempDir dir;
    const std::string dump = dir / "vars.json";
    test::RunResult r =
        test::run_engine(std::string("--headless --release ") + c.options + "--dump-vars " + dump + " " + test::demo_dir());
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string vars = test::read_file(dump);
    EXPECT_EQ(vars.rfind("{\"end\": \"command\"", 0), 0u) << vars;
    EXPECT_NE(vars.find(c.ending), std::string::npos) << vars;
  }
}

}  // namespace
}  // namespace mv
