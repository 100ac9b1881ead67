// arpk01 without a terminal, in a shell pipeline on the sample articles:
// keys from standard input, the screens as plain text on standard output,
// the pack list written. Enter from a pipe ends the closing wait, and so
// does standard input at its end.
#include <gtest/gtest.h>

#include <string>

#include "e2e/article_fixtures.h"
#include "e2e/command_run.h"
#include "support/temp_dir.h"

namespace arpk::testing {
namespace {

// The flagged articles of examples/articles.csv in ascending order: 0 is
// visited (the walk starts at 0), -5 and -123 are not.
constexpr char kSamplePackList[] =
    "     0\r\n     7\r\n  1234\r\n  6599\r\n 16326\r\n 28240\r\n 31644\r\n 42545\r\n"
    " 48031\r\n 52093\r\n 54910\r\n 55037\r\n 55742\r\n 56938\r\n 70339\r\n 73063\r\n"
    " 75742\r\n 76487\r\n 82338\r\n 85419\r\n999999\r\n1234567\r\n12345678\r\n";

TEST(Arpk01PlainTest, RunsInAPipelineAndWritesThePackList) {
  std::optional<std::string> sample = ReadBytes(ARPK_SOURCE_DIR "/examples/articles.csv");
  ASSERT_TRUE(sample);
  struct Case {
    const char* name;
    const char* script;  // run by /bin/sh with $0 the program
  };
  for (const Case c : {Case{"Enter from a pipe", "printf '\\r' | \"$0\" > out.txt"},
                       Case{"standard input at its end", "\"$0\" < /dev/null > out.txt"}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(MakeArticleFile(dir.path(), *sample), "");
    CommandResult r = RunCommand({"/bin/sh", "-c", c.script, kArpk01}, dir.path());
    ASSERT_EQ(r.status, ExitStatus::Code(0)) << Describe(r);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadBytes(dir.Sub("D36PACK.TXT")), kSamplePackList);

    std::optional<std::string> out = ReadBytes(dir.Sub("out.txt"));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->find('\033'), std::string::npos) << "a control sequence in the text";
    for (const char* line : {"\nARPK01   Initialization program ", "\n         *** FINISHED ***\n",
                             "\n         < press a key >\n", "\nTotal records   -->      48\n",
                             "\nPACK=J + MARK=J -->      23\n"}) {
      EXPECT_NE(out->find(line), std::string::npos) << "no line \"" << line + 1 << "\n" << *out;
    }
  }
}

// Keys typed ahead in a file: each record's check takes one, on a walk far
// shorter than the console's polling, whatever the timing: on a 3-record
// file "abc" go to the walk and only "z" reaches the final wait; an Esc
// right behind another key asks the question.
TEST(Arpk01PlainTest, EachRecordTakesOneKeyTypedAhead) {
  struct Case {
    const char* keys;
    const char* final_wait;  // the final wait's row as it took its keys
    bool asks;               // the abort question was shown
  };
  for (const Case c :
       {Case{"abcz\r", "< press a key >z\n", false}, Case{"a\033", "< press a key >\n", true}}) {
    SCOPED_TRACE(c.keys);
    for (int run = 0; run < 8; ++run) {
      TempDir dir;
      ASSERT_EQ(MakeArticleFile(dir.path(), "article_number,pack,mark\n1,J,J\n2,N,N\n3,J,J\n"), "");
      ASSERT_TRUE(WriteBytes(dir.Sub("keys"), c.keys));
      CommandResult r =
          RunCommand({"/bin/sh", "-c", "\"$0\" < keys > out.txt", kArpk01}, dir.path());
      ASSERT_EQ(r.status, ExitStatus::Code(0)) << Describe(r);
      std::string out = ReadBytes(dir.Sub("out.txt")).value_or("");
      EXPECT_NE(out.find(c.final_wait), std::string::npos) << out;
      EXPECT_EQ(out.find("Do you want to abort") != std::string::npos, c.asks) << out;
    }
  }
}

}  // namespace
}  // namespace arpk::testing
