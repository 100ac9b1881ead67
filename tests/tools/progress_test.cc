// The progress line: shown only on a terminal and only once the work has
// run for its delay, with records, the part of the input and the rate;
// cleared at the end and before any message of the work.
#include "tools/artfile/progress.h"

#include <gtest/gtest.h>

#include <sstream>

namespace arpk {
namespace {

ProgressSettings AtOnce() {
  ProgressSettings s;
  s.terminal = true;
  s.delay = std::chrono::milliseconds(0);
  s.interval = std::chrono::milliseconds(0);
  s.check_every = 1;
  return s;
}

TEST(ProgressLineTest, ShowsRecordsPartAndRateThenClears) {
  std::ostringstream err;
  {
    ProgressLine line(AtOnce(), err, "import", 200);
    line.Step(1, 50);
    EXPECT_TRUE(err.str().starts_with("\rartfile: import: 1 record, 25% of the input"))
        << err.str();
    line.Step(7, 300);  // past the size given: never more than all of it
    EXPECT_NE(err.str().find("\rartfile: import: 7 records, 100% of the input"), std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find(" records/s\x1b[K"), std::string::npos) << err.str();
  }
  EXPECT_TRUE(err.str().ends_with("\r\x1b[K")) << err.str();  // cleared when it goes

  std::ostringstream unknown;
  ProgressLine line(AtOnce(), unknown, "import", 0);
  line.Step(3, 99);
  EXPECT_EQ(unknown.str().find('%'), std::string::npos) << unknown.str();
}

TEST(ProgressLineTest, AStageCountsItsOwnPart) {
  std::ostringstream err;
  ProgressLine line(AtOnce(), err, "import", 1000);
  line.Step(4, 1000);
  line.SetStage("import, storing", 4);
  line.Step(1, 1);
  EXPECT_NE(err.str().find("\rartfile: import, storing: 1 record, 25% of the input"),
            std::string::npos)
      << err.str();
}

TEST(ProgressLineTest, MessagesClearTheLineFirst) {
  std::ostringstream err;
  ProgressLine line(AtOnce(), err, "export", 10);
  line.err() << "artfile: early\n";  // nothing shown yet: nothing to clear
  line.Step(1, 1);
  line.err() << "artfile: fault\n";
  line.End();
  const std::string text = err.str();
  EXPECT_TRUE(text.starts_with("artfile: early\n\rartfile: export: 1 record")) << text;
  EXPECT_TRUE(text.ends_with("\r\x1b[Kartfile: fault\n")) << text;  // End had nothing left
}

TEST(ProgressLineTest, NothingWithoutATerminalOrBeforeTheDelay) {
  struct Case {
    const char* name;
    ProgressSettings settings;
  } cases[] = {
      {"not a terminal",
       [] {
         ProgressSettings s = AtOnce();
         s.terminal = false;
         return s;
       }()},
      {"before the delay",
       [] {
         ProgressSettings s = AtOnce();
         s.delay = std::chrono::hours(1);
         return s;
       }()},
      {"the environment without a terminal", ProgressFromEnvironment(false, "now")},
      {"the default on a terminal, quick work", ProgressFromEnvironment(true, nullptr)},
  };
  for (const Case& c : cases) {
    std::ostringstream err;
    {
      ProgressLine line(c.settings, err, "copy", 1000);
      for (uint64_t i = 1; i <= 1000; ++i) line.Step(i, i);
    }
    EXPECT_EQ(err.str(), "") << c.name;
  }
  EXPECT_EQ(ProgressFromEnvironment(true, "now").delay, std::chrono::milliseconds(0));
}

}  // namespace
}  // namespace arpk
