// The abort check: no key waiting, a key thrown away, and the flows of the
// abort question after Esc, declined and confirmed.
#include "input/abort_check.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/driver.h"
#include "driver/program.h"
#include "platform/dos/program_end.h"
#include "support/program_end_of.h"
#include "support/test_program.h"

namespace arpk {
namespace {

std::string Ext(uint8_t code) { return std::string(1, '\0') + static_cast<char>(code); }

const std::string kEnter = "\r";
const std::string kEsc = "\x1b";
const std::string kQuestion = "Do you want to abort this program  ? (Y,<N>)";
const std::string kBlankRow(80, ' ');
constexpr int kAnswerColumn = 46;

class AbortCheckTest : public ::testing::Test {
 protected:
  AbortCheckTest() {
    StartProgram(p);
    p.keys.CharKey = 'Q';  // a key read by the check leaves it alone
  }
  ScreenBuffer& screen() { return mp.console().screen(); }
  const std::vector<ScreenBuffer>& shots() { return mp.console().snapshots(); }

  // Runs the check with `keys` waiting; true when it ended the program.
  bool Check(const std::string& keys) {
    mp.console().AddKeys(keys);
    std::optional<ProgramEnd> end = testing::ProgramEndOf([&] { CheckAbort(p.abort_check); });
    if (end) exit_code = end->exit_code;
    return end.has_value();
  }

  // The question on row 24 with `answer` in its field and the cursor on it.
  void ExpectAsking(const ScreenBuffer& s, char answer) {
    EXPECT_EQ(s.RowText(24), kQuestion + " " + answer + std::string(34, ' '));
    EXPECT_EQ(s.RowText(23), kBlankRow);
    EXPECT_EQ(s.At(1, 24).attr, 0x0F);
    EXPECT_EQ(s.cursor_column(), kAnswerColumn);
    EXPECT_EQ(s.cursor_row(), 24);
  }

  // Declined: the status rows cleared, the hint on row 23.
  void ExpectDeclined() {
    EXPECT_EQ(screen().RowText(23), "ESC:Abort" + std::string(71, ' '));
    EXPECT_EQ(screen().At(1, 23).attr, 0x0F);
    EXPECT_EQ(screen().RowText(24), kBlankRow);
    EXPECT_EQ(p.frame.PromptColumn, kAnswerColumn);
    EXPECT_EQ(mp.console().keys_left(), 0u);
  }

  // Confirmed: exit code 1 on the screen QuitProgram leaves.
  void ExpectConfirmed() {
    EXPECT_EQ(exit_code, kExitAborted);
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(screen().RowText(row), kBlankRow) << row;
    EXPECT_EQ(screen().At(1, 1).attr, 0x0F);
    EXPECT_EQ(screen().cursor_column(), 1);
    EXPECT_EQ(screen().cursor_row(), 1);
    EXPECT_EQ(mp.console().keys_left(), 0u);
  }

  testing::TestProgram tp;
  MemoryPlatform& mp = tp.mp();
  Program& p = tp.program();
  int exit_code = -1;
};

TEST_F(AbortCheckTest, NoKeyWaitingOnlyPolls) {
  mp.console().AddKeys(kEsc, 2);  // pressed later, not yet waiting
  ScreenBuffer before = screen();
  CheckAbort(p.abort_check);
  EXPECT_EQ(mp.console().polls(), 1);
  EXPECT_EQ(mp.console().keys_read(), 0);
  EXPECT_EQ(mp.console().presents(), 0);
  EXPECT_TRUE(mp.console().snapshots().empty());
  EXPECT_EQ(screen(), before);  // not one cell, cursor or attribute changed
  EXPECT_EQ(p.keys.CharKey, 'Q');
}

TEST_F(AbortCheckTest, OtherKeysAreThrownAway) {
  for (const std::string& key : {std::string("a"), kEnter, Ext(0x3B), Ext(0x4B)}) {
    ScreenBuffer before = screen();
    EXPECT_FALSE(Check(key + "z"));  // z: the next key press stays queued
    EXPECT_EQ(mp.console().keys_left(), 1u);
    EXPECT_EQ(screen().RowText(24), before.RowText(24));
    EXPECT_EQ(screen().RowText(23), before.RowText(23));
    EXPECT_EQ(screen().bells(), 0);
    EXPECT_EQ(p.keys.CharKey, 'Q');
    // Take the z away for the next round.
    EXPECT_FALSE(Check(""));
    EXPECT_EQ(mp.console().keys_left(), 0u);
  }
}

TEST_F(AbortCheckTest, EscThenEnterDeclines) {
  EXPECT_FALSE(Check(kEsc + kEnter));
  ASSERT_EQ(shots().size(), 2u);
  EXPECT_EQ(shots()[0].RowText(24), kBlankRow);  // the Esc: nothing asked yet
  ExpectAsking(shots()[1], 'N');
  ExpectDeclined();
  EXPECT_EQ(screen().bells(), 0);
  EXPECT_EQ(screen().RowText(1).substr(9, 22), "Initialization program");

  // The hint stays until the next question clears the status rows.
  EXPECT_FALSE(Check(kEsc + kEnter));
  ExpectAsking(shots().back(), 'N');
  ExpectDeclined();
}

TEST_F(AbortCheckTest, EscThenYConfirms) {
  EXPECT_TRUE(Check(kEsc + "y" + kEnter));
  ASSERT_EQ(shots().size(), 3u);
  ExpectAsking(shots()[1], 'N');
  EXPECT_EQ(shots()[2].At(kAnswerColumn, 24).ch, 'Y');  // upper case
  EXPECT_EQ(shots()[2].cursor_column(), kAnswerColumn + 1);
  ExpectConfirmed();
  EXPECT_EQ(screen().bells(), 0);
}

TEST_F(AbortCheckTest, EscThenYTwiceBeepsThenConfirms) {
  EXPECT_TRUE(Check(kEsc + "yy" + kEnter));
  EXPECT_EQ(shots().back().At(kAnswerColumn, 24).ch, 'Y');
  EXPECT_EQ(shots().back().bells(), 1);
  ExpectConfirmed();
}

TEST(AbortCheckTableTest, WrongAnswersBeepAndAskAgainWithN) {
  struct Case {
    std::string name;
    std::string answer_keys;  // between Esc and the Enter that declines
    char shown;               // in the field when the answer ends
  };
  const Case cases[] = {
      {"x", "x" + kEnter, 'X'},
      {"Del", Ext(0x53) + kEnter, '_'},
      {"Tab", "\t", 0},
      {"clear key", Ext(0x39), 0},
  };
  for (const Case& c : cases) {
    testing::TestProgram fresh_program;
    MemoryPlatform& fresh = fresh_program.mp();
    Program& q = fresh_program.program();
    StartProgram(q);
    fresh.console().AddKeys(kEsc + c.answer_keys + kEnter);
    CheckAbort(q.abort_check);
    const auto& s = fresh.console().snapshots();
    if (c.shown != 0) {
      ASSERT_GE(s.size(), 2u);
      EXPECT_EQ(s[s.size() - 2].At(kAnswerColumn, 24).ch, static_cast<uint8_t>(c.shown)) << c.name;
    }
    // Asked again with N, then declined by the last Enter.
    EXPECT_EQ(s.back().RowText(24), kQuestion + " N" + std::string(34, ' ')) << c.name;
    EXPECT_EQ(s.back().bells(), 1) << c.name;
    EXPECT_EQ(fresh.console().screen().bells(), 1) << c.name;
    EXPECT_EQ(fresh.console().screen().RowText(23), "ESC:Abort" + std::string(71, ' ')) << c.name;
    EXPECT_EQ(fresh.console().keys_left(), 0u) << c.name;
  }
}

TEST_F(AbortCheckTest, SecondEscOnlyBeeps) {
  EXPECT_FALSE(Check(kEsc + kEsc + kEnter));
  ASSERT_EQ(shots().size(), 3u);
  ExpectAsking(shots()[2], 'N');
  EXPECT_EQ(shots()[2].bells(), 1);
  ExpectDeclined();
  EXPECT_EQ(screen().bells(), 1);
}

TEST_F(AbortCheckTest, WrongAnswerThenY) {
  EXPECT_TRUE(Check(kEsc + "x" + kEnter + "y" + kEnter));
  EXPECT_EQ(screen().bells(), 1);
  ExpectConfirmed();
}

}  // namespace
}  // namespace arpk
