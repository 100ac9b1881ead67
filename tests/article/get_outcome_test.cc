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
#include "platform/platform.h"
#include "recman/field_codec.h"
#include "recordstore/record_store.h"
#include "support/test_program.h"

namespace arpk {
namespace {

// The offsets of the ten converted fields, numbers 8 bytes and dates 6.
constexpr int kNumberFields[] = {4, 12, 36, 44, 52, 60, 75, 101};
constexpr int kDateFields[] = {20, 30};

// A working-form record with every converted field in one of the forms
// the codec tells apart: any bytes; exponent 0 (zero, whatever follows);
// exponent 1 and 255 (the ends of the range); a whole number; a small
// fraction; a date number of a real calendar day.
ArticleRecord RandomWorkingRecord(std::mt19937_64& random) {
  ArticleRecord r;
  for (uint8_t& b : r) b = static_cast<uint8_t>(random());
  auto put_real = [&](int at, double value) {
    auto real = DoubleToReal(value);
    if (real) std::copy(real->begin(), real->end(), r.begin() + at);
  };
  auto form = [&](int at, bool date) {
    switch (random() % 7) {
      case 0:
        break;  // any bytes
      case 1:
        r[at] = 0;
        break;
      case 2:
        r[at] = 1;
        break;
      case 3:
        r[at] = 255;
        break;
      case 4:
        put_real(at, static_cast<double>(static_cast<int64_t>(random() % 2000001) - 1000000));
        break;
      case 5:
        put_real(at, static_cast<double>(random() % 100000) / 1024.0 - 40);
        break;
      default: {
        int year = static_cast<int>(random() % 300) + 1850, month = 1 + random() % 12;
        int day = 1 + random() % 28;
        double n = date ? (at == 20 ? (year - 1900) * 10000.0 : year * 10000.0) + month * 100 + day
                        : static_cast<double>(random() % 1000);
        put_real(at, n);
      }
    }
  };
  for (int at : kNumberFields) form(at, false);
  for (int at : kDateFields) form(at, true);
  return r;
}

// The literal order, by hand: the article number copied to offset 89, the
// stored form, the first `filled` bytes of `stored_record` laid over it,
// the working form.
ArticleRecord Literal(ArticleRecord working, const ArticleRecord& stored_record, size_t filled) {
  std::copy_n(working.begin() + kArticleNumberOffset, 6,
              working.begin() + kArticleNumberCopyOffset);
  RecordToStoredForm(working);
  std::copy_n(stored_record.begin(), filled, working.begin());
  RecordToWorkingForm(working);
  return working;
}

std::string Hex(const ArticleRecord& r) {
  std::string out;
  char byte[4];
  for (uint8_t b : r) {
    std::snprintf(byte, sizeof byte, "%02X", b);
    out += byte;
  }
  return out;
}

// A record manager that answers every get with `status_`, filling the
// first `fill_` bytes of the data buffer from `stored_` and answering
// `fill_` as the length when it succeeds.
class GetOutcomeTest : public ::testing::Test {
 protected:
  GetOutcomeTest() {
    Interrupts& ints = mem_.interrupts();
    ints.Install(
        0x7B,
        [this, &ints](Registers& regs) {
          std::span<uint8_t> block = ints.memory().Resolve(FarPointer{regs.dx, regs.ds}, 28);
          auto address = [&](int at) {
            return FarPointer{static_cast<uint16_t>(block[at] | block[at + 1] << 8),
                              static_cast<uint16_t>(block[at + 2] | block[at + 3] << 8)};
          };
          std::span<uint8_t> data = ints.memory().Resolve(address(0), kArticleRecordLength);
          std::span<uint8_t> status = ints.memory().Resolve(address(22), 2);
          if (status_ == 0) {
            std::copy_n(stored_.begin(), fill_, data.begin());
            block[4] = static_cast<uint8_t>(fill_);
            block[5] = 0;
          }
          status[0] = static_cast<uint8_t>(status_);
          status[1] = 0;
        },
        FarPointer{0x0033, 0xC800});
  }

  MemoryPlatform mem_;
  Program p_{mem_.platform()};
  int16_t status_ = 0;
  size_t fill_ = 0;
  ArticleRecord stored_{};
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
      status_ = c.status;
      fill_ = c.fill;
      stored_ = from_file;
      p_.article.Record = working;
      p_.article.ActionCode = actions[i % std::size(actions)];
      p_.article.KeyNumber = 1;
      ArticleFileAccess(p_);
      ArticleRecord want = Literal(working, from_file, c.status == 0 ? c.fill : 0);
      ASSERT_EQ(Hex(p_.article.Record), Hex(want))
          << "status " << c.status << ", " << c.fill << " bytes filled, action "
          << p_.article.ActionCode << ", working " << Hex(working);
    }
  }
}

// The real store fails a get without touching the buffer: a walk past the
// end and a start below every key hand back the literal order's bytes.
TEST(GetOutcomeStoreTest, FailedGetsOfTheStoreLeaveTheLiteralBytes) {
  testing::TestProgram t;
  Program& p = t.program();
  p.article.ActionCode = ActOpen;
  ArticleFileAccess(p);
  ASSERT_EQ(p.article.FileStatus, 0);
  std::mt19937_64 random(7);
  for (int i = 0; i < 500; ++i) {
    ArticleRecord working = RandomWorkingRecord(random);
    p.article.Record = working;
    p.article.ActionCode = i % 2 ? ActStartAtKey : ActReadNext;
    p.article.KeyNumber = 1;
    ArticleFileAccess(p);
    ASSERT_EQ(Hex(p.article.Record), Hex(Literal(working, {}, 0))) << i;
  }
}

}  // namespace
}  // namespace arpk
