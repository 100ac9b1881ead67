// What the access layer and the export make of records the store will not
// or cannot hand over as article records: a record file of another record
// length is no article file (status 28, the walk ends with its report), and
// a record that another process holds locked passes the export's plain
// reads while a locking read answers 84 without a word on the screen.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "article/article_file.h"
#include "driver/program.h"
#include "export/pack_list.h"
#include "field_codec/field_codec.h"
#include "platform/dos/program_end.h"
#include "record_manager/store_status.h"
#include "support/program_end_of.h"
#include "support/store_fixture.h"
#include "support/test_program.h"

namespace arpk {
namespace {

using testing::TestProgram;

// Writes records straight through a store of its own, as another program
// would: `length`-byte records with keys `keys`, both flags "J".
void WriteFile(const std::string& dir, uint16_t length, std::initializer_list<double> keys) {
  RecordStore store(dir);
  std::array<uint8_t, 400> definition = testing::ArticleDefinition();
  definition[0] = static_cast<uint8_t>(length);
  std::array<uint8_t, 128> block{};
  auto name = testing::FileName("DATA\\D36_AART.XTR");
  uint16_t n = 400;
  ASSERT_EQ(store.Request(kOpCreate, block, definition, n, name, 0), kStatusOk);
  n = 0;
  ASSERT_EQ(store.Request(kOpOpen, block, {}, n, name, 0), kStatusOk);
  for (double key : keys) {
    std::vector<uint8_t> record(length, 0);
    std::memcpy(record.data() + 4, &key, 8);
    std::memcpy(record.data() + kPackFlagOffset, "\x01J\x01J", 4);
    std::array<uint8_t, 8> key_buffer{};
    n = length;
    ASSERT_EQ(store.Request(kOpInsert, block, record, n, key_buffer, 0), kStatusOk);
  }
  ASSERT_EQ(store.Request(kOpClose, block, {}, n, name, 0), kStatusOk);
}

std::string Content(const std::string& path) {
  std::ostringstream out;
  out << std::ifstream(path, std::ios::binary).rdbuf();
  return out.str();
}

void Act(Program& p, int16_t action) {
  p.article.ActionCode = action;
  p.article.KeyNumber = 1;
  ArticleFileAccess(p.article);
}

TEST(AccessRefusalsTest, ARecordFileOfAnotherRecordLengthIsNoArticleFile) {
  for (uint16_t length : {100, 120}) {
    SCOPED_TRACE(length);
    TestProgram t;
    WriteFile(t.dir().path(), length, {1, 2});
    Program& p = t.program();
    Act(p, ActOpen);
    ASSERT_EQ(p.article.FileStatus, kStatusOk);
    for (int16_t action : {ActReadNext, ActReadEqual, ActReadNextLocked}) {
      SCOPED_TRACE(action);
      ClearArticleRecord(p.article);
      Act(p, ActStartAtEnds);
      auto one = DoubleToReal(1);
      std::copy(one->begin(), one->end(), p.article.Record.begin() + kArticleNumberOffset);
      Act(p, action);
      // 120 bytes do not fit the 111 of the buffer; 100 fill it only in part.
      EXPECT_EQ(p.article.FileStatus,
                length > kArticleRecordLength ? kStatusDataBufferShort : kStatusRecordLengthError);
      EXPECT_FALSE(p.article.LastOk);
    }

    // The walk stops at the first record with its report; no line is written.
    ClearArticleRecord(p.article);
    t.console().AddKeys("\r", 1000000);  // for the final wait, after the walk
    std::optional<ProgramEnd> end = testing::ProgramEndOf([&] { ExportPackList(p.pack_list); });
    if (!end) {
      ADD_FAILURE() << "the export went through";
    } else {
      EXPECT_EQ(end->exit_code, kExitFileFailed);
      const StoreStatus status =
          length > kArticleRecordLength ? kStatusDataBufferShort : kStatusRecordLengthError;
      EXPECT_EQ(end->error_text, "Error reading D36 file. Status = " + std::to_string(status) +
                                     ": DATA/D36_AART.XTR: " + StatusMeaning(status));
    }
    EXPECT_EQ(std::filesystem::file_size(t.dir().Sub("D36PACK.TXT")), 0u);
  }
}

TEST(AccessRefusalsTest, ARecordLockedByAnotherProcessPassesThePlainReadsOnly) {
  TestProgram t;
  WriteFile(t.dir().path(), kArticleRecordLength, {1, 2, 3});
  // Another process opens the file and locks record 2, until told to end.
  testing::ChildProcess holder([&](testing::ChildProcess& self) {
    RecordStore store(t.dir().path());
    std::array<uint8_t, 128> block{};
    auto name = testing::FileName("DATA\\D36_AART.XTR");
    uint16_t n = 0;
    if (store.Request(kOpOpen, block, {}, n, name, 0) != kStatusOk) return 1;
    ArticleRecord record{};
    std::array<uint8_t, 8> key{};
    double two = 2;
    std::memcpy(key.data(), &two, 8);
    n = kArticleRecordLength;
    self.Send(store.Request(kOpGetEqual + kLockBias, block, record, n, key, 0));
    self.Receive();  // holds the lock until the test is done
    return 0;
  });
  ASSERT_EQ(holder.Receive(), kStatusOk);

  Program& p = t.program();
  Act(p, ActOpen);
  ASSERT_EQ(p.article.FileStatus, kStatusOk);
  ClearArticleRecord(p.article);
  t.console().AddKeys("\r", 1000000);  // for the final wait, after the walk
  ExportPackList(p.pack_list);
  EXPECT_EQ(Content(t.dir().Sub("D36PACK.TXT")), "     1\r\n     2\r\n     3\r\n");

  ScreenBuffer before = t.screen();
  for (int16_t action : {ActReadEqualLocked, ActReadNextLocked}) {
    SCOPED_TRACE(action);
    ClearArticleRecord(p.article);
    auto two = DoubleToReal(action == ActReadEqualLocked ? 2 : 1);
    std::copy(two->begin(), two->end(), p.article.Record.begin() + kArticleNumberOffset);
    if (action == ActReadNextLocked) {
      Act(p, ActReadEqual);  // stands on 1; the next is 2
      ASSERT_EQ(p.article.FileStatus, kStatusOk);
    }
    Act(p, action);
    EXPECT_EQ(p.article.FileStatus, kStatusRecordLocked);
    EXPECT_FALSE(p.article.LastOk);
  }
  EXPECT_EQ(t.screen().bells(), before.bells());
  for (int row = 1; row <= ScreenBuffer::kRows; ++row) {
    for (int column = 1; column <= ScreenBuffer::kColumns; ++column) {
      ASSERT_TRUE(t.screen().At(column, row) == before.At(column, row))
          << "column " << column << ", row " << row;
    }
  }
  holder.Send(0);
  EXPECT_EQ(holder.Wait(), 0);
}

}  // namespace
}  // namespace arpk
