// artfile import of an input larger than one sorted run, whose runs wait in
// temporary data: where the folder for it ($TMPDIR) is full, the import
// fails with a message that says so and where, and leaves the article file
// and the folder as they were; where it has room, nothing stays in it.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/reliability_fixture.h"
#include "support/temp_dir.h"

namespace arpk::testing {
namespace {

namespace fs = std::filesystem;

const Article kBase[] = {{"7", "J", "J"}, {"1234", "J", "N"}};

TEST(ImportTemporaryDataTest, AFullTemporaryFolderLeavesTheArticleFileAsItWas) {
  TempDir dir, outside;
  ASSERT_EQ(MakeArticleFile(dir.path(), ArticleCsv(kBase)), "");
  const std::string article_file = dir.Sub(kArticleFile);
  const std::string base = ReadWholeFile(article_file);
  // More rows than one run holds (131,072), in descending order.
  std::string csv = "article_number,pack,mark\n";
  for (int n = 300'000; n > 150'000; --n) csv += std::to_string(n) + ",J,\n";
  ASSERT_TRUE(WriteBytes(outside.Sub("many.csv"), csv));
  const std::string temp = outside.Sub("temp");
  fs::create_directory(temp);
  // $TMPDIR a file system of 1 MiB in a mount namespace of its own, then
  // one with room; what each holds afterwards is listed.
  auto run = [&](const std::string& size) {
    return RunCommand({"unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                       "mount -t tmpfs -o size=$4 tmpfs \"$0\" || exit 99\n"
                       "TMPDIR=\"$0\" \"$1\" --file \"$2\" import \"$3\"; code=$?\n"
                       "ls -A \"$0\"\n"
                       "exit $code",
                       temp, kArtfile, article_file, outside.Sub("many.csv"), size},
                      dir.path());
  };
  CommandResult r = run("1m");
  if (r.status == ExitStatus::Code(99)) GTEST_SKIP() << "no file system can be mounted here";
  EXPECT_EQ(r.status, ExitStatus::Code(2)) << Describe(r);
  EXPECT_EQ(r.err,
            "artfile: cannot write temporary data in " + temp + ": No space left on device\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadWholeFile(article_file), base);

  r = run("64m");
  EXPECT_EQ(r.status, ExitStatus::Code(0)) << Describe(r);
  EXPECT_EQ(r.out, "imported 150000 records into " + article_file + "\n");
  CommandResult stat = RunCommand({kArtfile, "--file", article_file, "stat"}, dir.path());
  EXPECT_NE(stat.out.find("\nrecords: 150002\n"), std::string::npos) << Describe(stat);
}

}  // namespace
}  // namespace arpk::testing
