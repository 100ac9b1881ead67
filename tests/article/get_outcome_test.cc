// What a get leaves in the record buffer. The access layer sends a get
// without first turning the buffer into the stored form; the caller must
// still find exactly the bytes of the literal order: the buffer turned into
// the stored form, the bytes the record manager filled (none when the get
// failed, fewer than a record when the file holds shorter records), then
// everything turned back. Random records in every field form, against that
// order done by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <span>
#include <string>

#include "article/article_file.h"
#include "driver/program.h"
#include "field_codec/field_codec.h"
#include "platform/platform.h"
#include "sqlite_store/record_store.h"
#include "support/program_end_of.h"
#include "support/random_records.h"
#include "support/scripted_record_manager.h"
#include "support/test_program.h"
#include "support/too_large_numbers.h"

namespace arpk {
namespace {

using testing::Hex;
using testing::kNumberFields;
using testing::RandomWorkingRecord;

// The literal order, by hand: the article number copied to offset 89, the
// stored form, the first `filled` bytes of `stored_record` laid over it,
// the working form.
ArticleRecord Literal(ArticleRecord working, const ArticleRecord& stored_record, size_t filled) {
  std::copy_n(working.begin() + kArticleNumberOffset, 6,
              working.begin() + kArticleNumberCopyOffset);
  RecordToStoredForm(working);
  std::copy_n(stored_record.begin(), filled, working.begin());
  EXPECT_TRUE(RecordToWorkingForm(working).ok());
  return working;
}

// A record manager that answers every get from its script.
class GetOutcomeTest : public ::testing::Test {
 protected:
  MemoryPlatform mem_;
  Program p_{mem_.platform()};
  testing::ScriptedRecordManager recman_{mem_.interrupts()};
};

TEST_F(GetOutcomeTest, BufferAfterAGetIsTheLiteralOrders) {
  std::mt19937_64 random(2024);
  struct Case {
    int16_t status;
    size_t fill;
  } cases[] = {{9, 0}, {4, 0}, {84, 0}, {0, 0}, {0, 50}, {0, 100}, {0, 105}, {0, 111}};
  const int16_t actions[] = {ActReadNext,   ActReadEqual,          ActReadNextLocked,
                             ActStartAtKey, ActReadPreviousLocked, ActReadEqualLocked};
  for (const Case& c : cases) {
    for (int i = 0; i < 3000; ++i) {
      ArticleRecord working = RandomWorkingRecord(random);
      ArticleRecord from_file = RandomWorkingRecord(random);
      RecordToStoredForm(from_file);
      recman_.Answer(c.status, c.fill, from_file);
      p_.article.Record = working;
      p_.article.ActionCode = actions[i % std::size(actions)];
      p_.article.KeyNumber = 1;
      ArticleFileAccess(p_.article);
      ArticleRecord want = Literal(working, from_file, c.status == 0 ? c.fill : 0);
      ASSERT_EQ(Hex(p_.article.Record), Hex(want))
          << "status " << c.status << ", " << c.fill << " bytes filled, action "
          << p_.article.ActionCode << ", working " << Hex(working);
    }
  }
}

// A stored number that the working form cannot hold ends the program with
// run-time error 205, naming the number, whichever field holds it.
TEST_F(GetOutcomeTest, AStoredNumberTooLargeEndsWithRuntimeError205) {
  int field = 0;
  for (double value : testing::kTooLargeForTheWorkingForm) {
    SCOPED_TRACE(value);
    ArticleRecord from_file{};
    RecordToStoredForm(from_file);
    const int at = kNumberFields[field++ % std::size(kNumberFields)];
    std::memcpy(from_file.data() + at, &value, sizeof value);
    recman_.Answer(0, kArticleRecordLength, from_file);
    p_.article.ActionCode = ActReadNext;
    p_.article.KeyNumber = 1;
    std::optional<ProgramEnd> end = testing::ProgramEndOf([&] { ArticleFileAccess(p_.article); });
    if (!end) {
      ADD_FAILURE() << "no run-time error";
      continue;
    }
    EXPECT_EQ(end->exit_code, 205);
    EXPECT_EQ(end->screen_report, "Runtime error 205");
    char number[32];
    std::snprintf(number, sizeof number, "%.17g", value);
    EXPECT_NE(end->error_text.find(number), std::string::npos) << end->error_text;
  }
}

// The real store fails a get without touching the buffer: a walk past the
// end and a start below every key hand back the literal order's bytes.
TEST(GetOutcomeStoreTest, FailedGetsOfTheStoreLeaveTheLiteralBytes) {
  testing::TestProgram t;
  Program& p = t.program();
  p.article.ActionCode = ActOpen;
  ArticleFileAccess(p.article);
  ASSERT_EQ(p.article.FileStatus, 0);
  std::mt19937_64 random(7);
  for (int i = 0; i < 500; ++i) {
    ArticleRecord working = RandomWorkingRecord(random);
    p.article.Record = working;
    p.article.ActionCode = i % 2 ? ActStartAtKey : ActReadNext;
    p.article.KeyNumber = 1;
    ArticleFileAccess(p.article);
    ASSERT_EQ(Hex(p.article.Record), Hex(Literal(working, {}, 0))) << i;
  }
}

}  // namespace
}  // namespace arpk
