// The record a read leaves pending (working_record.h) against the record
// turned back whole at once. Two programs take the same random sequence of
// actions, answered alike by scripted record managers with random records
// (among them numbers too large for the working form, short and failed
// reads, and the missing-key report's wait, with or without a key to end
// it). The first looks at its whole record after every call; the second
// only now and then, through one of the record's readers, so that its
// pending record meets every next action. Both must send the same
// parameter blocks, keys and data (but for a get's, which the record
// manager only fills), end alike, and show the same record, statuses, key
// text and screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>

#include "article/article_file.h"
#include "driver/program.h"
#include "platform/dos/program_end.h"
#include "record_manager/store_status.h"
#include "support/memory_platform.h"
#include "support/random_records.h"
#include "support/scripted_record_manager.h"
#include "support/too_large_numbers.h"

namespace arpk {
namespace {

using testing::Hex;
using testing::kNumberFields;

struct Side {
  MemoryPlatform mem;
  Program p{mem.platform()};
  testing::ScriptedRecordManager recman{mem.interrupts()};
};

// How a call ended: returned, or the end of the program (its exit code and
// error text), or the wait on a key with none scripted.
std::string Call(Side& side) {
  try {
    ArticleFileAccess(side.p.article);
  } catch (const ProgramEnd& end) {
    return "end " + std::to_string(end.exit_code) + " " + end.error_text;
  } catch (const ScriptExhausted&) {
    return "waited for a key";
  }
  return "returned";
}

// A record as the record manager hands it over: usually the stored form of
// a random working record; sometimes with a number too large for the
// working form in a random field, or any bytes at all.
ArticleRecord RandomStoredRecord(std::mt19937_64& random) {
  ArticleRecord r = testing::RandomWorkingRecord(random);
  switch (random() % 8) {
    case 0:
      return r;  // any bytes
    case 1: {
      RecordToStoredForm(r);
      double big =
          testing::kTooLargeForTheWorkingForm[random() %
                                              std::size(testing::kTooLargeForTheWorkingForm)];
      std::memcpy(r.data() + kNumberFields[random() % std::size(kNumberFields)], &big, 8);
      return r;
    }
    default:
      RecordToStoredForm(r);
      return r;
  }
}

bool IsGetAction(int16_t action) {
  return action == ActReadNext || action == ActReadEqual || action == ActReadNextLocked ||
         action == ActReadEqualLocked || action == ActReadPreviousLocked || action == ActStartAtKey;
}

std::string Screen(Side& side) {
  const ScreenBuffer& s = side.mem.console().screen();
  return s.RowText(22) + "|" + s.RowText(24);
}

TEST(LazyRecordTest, APendingRecordShowsAndSendsWhatTheWholeConversionDoes) {
  const int16_t actions[] = {ActReadNext,
                             ActReadEqual,
                             ActReadNextLocked,
                             ActReadEqualLocked,
                             ActReadPreviousLocked,
                             ActStartAtKey,
                             ActStartAtEnds,
                             ActUnlock,
                             ActInsert,
                             ActUpdate,
                             ActDelete,
                             ActClose,
                             ActNone4,
                             0,
                             17};
  const int16_t statuses[] = {0, 0, 0, 0, 0, 9, 4, 84, kStatusInvalidKeyNumber};
  const size_t fills[] = {
      kArticleRecordLength, kArticleRecordLength, kArticleRecordLength, 0, 50, 105};
  for (uint64_t seed = 1; seed <= 20; ++seed) {
    std::mt19937_64 random(seed);
    Side whole, lazy;
    for (int step = 0; step < 400; ++step) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", step " + std::to_string(step));
      // Before the call: a change through the record's writers, on both.
      switch (random() % 10) {
        case 0: {
          size_t at = random() % kArticleRecordLength;
          auto value = static_cast<uint8_t>(random());
          whole.p.article.Record[at] = value;
          lazy.p.article.Record[at] = value;
          break;
        }
        case 1: {
          ArticleRecord r = testing::RandomWorkingRecord(random);
          whole.p.article.Record = r;
          lazy.p.article.Record = r;
          break;
        }
        case 2: {
          std::string text = std::to_string(random() % 2000000) + (random() % 2 ? "" : ".5");
          for (Side* side : {&whole, &lazy}) {
            side->p.article.KeyText = text;
            side->p.article.KeyFromText = true;
          }
          break;
        }
        default:
          break;
      }
      const int16_t action = actions[random() % std::size(actions)];
      const int16_t key_number = static_cast<int16_t>(random() % 3);
      const int16_t status = statuses[random() % std::size(statuses)];
      const size_t fill = fills[random() % std::size(fills)];
      const ArticleRecord stored = RandomStoredRecord(random);
      const bool key_for_the_wait = random() % 2;
      for (Side* side : {&whole, &lazy}) {
        side->recman.Answer(status, fill, stored);
        MemoryConsole& console = side->mem.console();
        while (console.keys_left() > 0) console.ReadKey();  // the wait leaves its key
        if (key_for_the_wait) console.AddKeys("x");
        side->p.article.ActionCode = action;
        side->p.article.KeyNumber = key_number;
      }
      const size_t sent_before = whole.recman.requests.size();
      const std::string whole_end = Call(whole);
      const std::string whole_record = Hex(whole.p.article.Record);
      const std::string lazy_end = Call(lazy);
      ASSERT_EQ(lazy_end, whole_end) << "action " << action << ", status " << status;
      ASSERT_EQ(lazy.recman.requests.size(), whole.recman.requests.size());
      if (whole.recman.requests.size() > sent_before) {
        const testing::ScriptedRecordManager::Request& sent = lazy.recman.requests.back();
        const testing::ScriptedRecordManager::Request& want = whole.recman.requests.back();
        ASSERT_TRUE(sent.block == want.block && sent.key == want.key)
            << "the request of action " << action;
        // The data buffer of a get is the record manager's to fill: it
        // reads only the key.
        if (!IsGetAction(action)) {
          ASSERT_EQ(Hex(sent.data), Hex(want.data)) << "action " << action;
        }
      }
      ASSERT_EQ(lazy.p.article.FileStatus, whole.p.article.FileStatus);
      ASSERT_EQ(lazy.p.article.LastOk, whole.p.article.LastOk);
      ASSERT_EQ(lazy.p.article.StartPending, whole.p.article.StartPending);
      ASSERT_EQ(lazy.p.article.KeyText.str(), whole.p.article.KeyText.str());
      ASSERT_EQ(Screen(lazy), Screen(whole));
      // After the call: the lazy side looks through one reader, or not.
      const ArticleRecord& w = whole.p.article.Record;
      const WorkingRecord& l = lazy.p.article.Record;
      switch (random() % 6) {
        case 0:
          ASSERT_EQ(Hex(l), whole_record);
          break;
        case 1: {
          size_t at = random() % kArticleRecordLength;
          ASSERT_EQ(l[at], w[at]) << "byte " << at;
          break;
        }
        case 2:
          ASSERT_EQ(l.PackAndMarkAreJ(),
                    FlagIsJ(w, kPackFlagOffset) && FlagIsJ(w, kMarkFlagOffset));
          break;
        case 3:
          ASSERT_TRUE(std::equal(l.ArticleNumber().begin(), l.ArticleNumber().end(),
                                 w.begin() + kArticleNumberOffset));
          break;
        default:
          break;  // the pending record meets the next action
      }
    }
    EXPECT_EQ(Hex(lazy.p.article.Record), Hex(whole.p.article.Record)) << "seed " << seed;
  }
}

}  // namespace
}  // namespace arpk
