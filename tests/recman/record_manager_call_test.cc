// RecordManagerCall against fakes of DOS, the record manager (7Bh), its
// multi-user variant (2Fh) and the wait (7Fh) that note every interrupt
// they are raised with and every parameter block they are handed; and the
// lock diagnostics on the memory console.
#include "recman/record_manager_call.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/program.h"
#include "support/memory_platform.h"

namespace arpk {
namespace {

// Runs RecordManagerCall against handlers installed on a memory machine's interrupts and checks
// what it raised, what it passed and what it handed back. Handlers go through Note, which appends
// to one trace, so tests can compare the exact order of interrupts. Serve plays the record manager
// for both 7Bh and an accepted 2Fh request: it copies the parameter block, resolves its addresses
// and writes the prepared status and length back. The replies and refusals must therefore be set
// before the call. The lock tests reuse the same fixture with a drawn screen and compare rows,
// cursor, bells and keys.
uint16_t Word(const std::array<uint8_t, 28>& block, int at) {
  return static_cast<uint16_t>(block[at] | (block[at + 1] << 8));
}

// A far address lies in the block as offset then segment, each low byte first, so the segment is
// the word at `at` + 2.
FarPointer Address(const std::array<uint8_t, 28>& block, int at) {
  return FarPointer{Word(block, at), Word(block, at + 2)};
}

// A request as the record manager found it: the block and where each of
// its addresses led.
struct Request {
  // A copy, because Serve writes the reply length into bytes 4 and 5 afterwards; the copy still
  // shows what the caller sent.
  std::array<uint8_t, 28> block;
  const uint8_t* data = nullptr;              // of the stated length
  const uint8_t* position = nullptr;          // 128 bytes
  const uint8_t* position_private = nullptr;  // the 90 bytes from offset 38
  const uint8_t* key = nullptr;
  // Can be less than the length stated in byte 20: the call states 255 while key_ has 8 bytes,
  // which gives 8 here.
  size_t key_room = 0;
  bool status_word = false;  // two bytes to write the status into
};

// The handlers capture `this`, so they use the fixture's reply fields as they stand when the
// interrupt is raised, not when it was installed.
class RecordManagerCallTest : public testing::Test {
 protected:
  // Only DOS and the wait are present at the start. Each test adds 7Bh and 2Fh itself, since their
  // absence is one of the cases.
  RecordManagerCallTest() {
    interrupts().Install(0x21, [this](Registers& r) { Dos(r); }, {});
    interrupts().Install(0x7F, [this](Registers& r) { Note(0x7F, r); }, {});
  }

  Interrupts& interrupts() { return machine_.interrupts(); }
  MemoryConsole& console() { return machine_.console(); }
  ScreenBuffer& screen() { return console().screen(); }

  void LoadRecordManager() {
    // The offset 33h is what makes the vector count as a loaded record manager; the test with 34h
    // in the same segment gets status 20.
    interrupts().Install(
        0x7B,
        [this](Registers& r) {
          Note(0x7B, r);
          Serve(r);
        },
        FarPointer{0x0033, 0xC800});
  }

  // The multi-user variant: refuses `refusals_` tries, then takes the
  // request and hands out `id` to a first request.
  void LoadMultiUser(uint16_t id) {
    interrupts().Install(0x2F,
                         [this, id](Registers& r) {
                           Note(0x2F, r);
                           // The probe: AL = 4Dh means the multi-user variant is present. A
                           // handler that leaves AL alone is taken as absent.
                           if (r.ax == 0xAB00) {
                             r.set_al(0x4D);
                           } else if (r.ax == 0xAB01 || r.ax == 0xAB02) {
                             // A refused try returns before Serve, so requests_ counts accepted
                             // tries only, and BX gets no identifier.
                             if (refusals_ > 0) {
                               --refusals_;
                               r.set_al(0x01);
                               return;
                             }
                             // Only AB01h, the first request, receives an identifier; AB02h must
                             // bring it along in BX, where Note has already recorded it.
                             if (r.ax == 0xAB01) r.bx = id;
                             Serve(r);
                             r.set_al(0x00);
                           }
                         },
                         {});
  }

  // length_ goes in as the room in data_ and comes back as the length replied, so a test that
  // calls twice starts the second call with the first reply.
  int16_t Call(int16_t operation, int16_t key_number = 0) {
    return RecordManagerCall(program_.recman, operation, position_, data_, length_, key_,
                             key_number);
  }

  // The interrupts raised so far: vector:AX, and /BX for multi-user requests.
  std::string Trace() const { return trace_.empty() ? "" : trace_.substr(1); }

  MemoryPlatform machine_;
  // Must stay below machine_, whose platform it is built from; members are constructed in the
  // order of declaration.
  Program program_{machine_.platform()};
  uint8_t dos_major_ = 6;
  int refusals_ = 0;
  int16_t reply_status_ = 0;
  uint16_t reply_length_ = 111;
  std::vector<Request> requests_;

  std::array<uint8_t, 128> position_{};
  std::array<uint8_t, 111> data_{};
  int16_t length_ = 111;
  std::array<uint8_t, 8> key_{};

  void Note(uint8_t vector, const Registers& r) {
    // The longest text, such as " 2F:AB01/0000", takes 13 characters and the closing zero.
    char text[24];
    if (vector == 0x2F && r.ax != 0xAB00) {
      std::snprintf(text, sizeof text, " %02X:%04X/%04X", vector, r.ax, r.bx);
    } else {
      std::snprintf(text, sizeof text, " %02X:%04X", vector, r.ax);
    }
    trace_ += text;
  }

 private:
  // Answers the two functions the call needs: 35h returns the vector in ES:BX, 30h the version
  // with the major number in AL. Other functions are noted and leave the registers alone.
  void Dos(Registers& r) {
    Note(0x21, r);
    if (r.ah() == 0x35) {
      FarPointer v = interrupts().Vector(r.al());
      r.bx = v.offset;
      r.es = v.segment;
    } else if (r.ah() == 0x30) {
      r.set_al(dos_major_);
      r.set_ah(0);
    }
  }

  // DS:DX must lead to all 28 bytes of the block. A wrong address is reported as a test failure
  // and nothing is recorded, so the ASSERT on requests_.size() then stops the test.
  void Serve(const Registers& r) {
    FarMemory& memory = interrupts().memory();
    std::span<uint8_t> block = memory.Resolve(FarPointer{r.dx, r.ds}, 28);
    if (block.size() != 28) {
      ADD_FAILURE() << "DS:DX does not lead to a parameter block";
      return;
    }
    Request q;
    std::copy(block.begin(), block.end(), q.block.begin());
    q.data = memory.Resolve(Address(q.block, 0), Word(q.block, 4)).data();
    q.position_private = memory.Resolve(Address(q.block, 6), 90).data();
    q.position = memory.Resolve(Address(q.block, 10), 128).data();
    // ResolveUpTo rather than Resolve, because the stated key length of 255 runs past the end of
    // the caller's key buffer.
    std::span<uint8_t> key = memory.ResolveUpTo(Address(q.block, 16), q.block[20]);
    q.key = key.data();
    q.key_room = key.size();
    std::span<uint8_t> status = memory.Resolve(Address(q.block, 22), 2);
    q.status_word = status.size() == 2;
    requests_.push_back(q);
    if (q.status_word) {
      // Low byte first. The cast to unsigned keeps the shift free of sign bits: 84 is stored as
      // 54h, 00h.
      status[0] = static_cast<uint8_t>(reply_status_);
      status[1] = static_cast<uint8_t>(static_cast<uint16_t>(reply_status_) >> 8);
    }
    // The length goes back through the block itself, in the word that held the caller's length:
    // 111 comes in, 37 goes out as 25h, 00h.
    block[4] = static_cast<uint8_t>(reply_length_);
    block[5] = static_cast<uint8_t>(reply_length_ >> 8);
  }

  std::string trace_;
};

// Uses a status and a length that differ from the defaults, so the returned values can only come
// from the reply.
TEST_F(RecordManagerCallTest, ParameterBlockAsTheRecordManagerSawIt) {
  LoadRecordManager();
  reply_status_ = 84;
  reply_length_ = 37;
  EXPECT_EQ(Call(206, -2), 84);
  EXPECT_EQ(length_, 37);

  ASSERT_EQ(requests_.size(), 1u);
  const Request& q = requests_[0];
  const std::array<uint8_t, 28>& b = q.block;
  // Every buffer is mapped at offset 0 of a segment of its own.
  EXPECT_EQ(Address(b, 0).offset, 0);
  EXPECT_EQ(q.data, data_.data());
  EXPECT_EQ(Word(b, 4), 111);  // the caller's length on the way in
  // The second position address points into the same buffer as the first, 38 bytes further, so
  // both share a segment.
  EXPECT_EQ(Address(b, 6), (FarPointer{38, Address(b, 10).segment}));
  EXPECT_EQ(Address(b, 10).offset, 0);
  EXPECT_EQ(q.position, position_.data());
  EXPECT_EQ(q.position_private, position_.data() + 38);
  EXPECT_EQ(Word(b, 14), 206);
  EXPECT_EQ(Address(b, 16).offset, 0);
  EXPECT_EQ(q.key, key_.data());
  EXPECT_EQ(q.key_room, key_.size());
  EXPECT_EQ(b[20], 0xFF);
  EXPECT_EQ(b[21], 0xFE);
  EXPECT_EQ(Address(b, 22).offset, 0);
  EXPECT_TRUE(q.status_word);
  EXPECT_EQ(b[26], 0x76);
  EXPECT_EQ(b[27], 0x61);
  // Five buffers, five segments.
  std::vector<uint16_t> segments = {Address(b, 0).segment, Address(b, 10).segment,
                                    Address(b, 16).segment, Address(b, 22).segment};
  // Sorting brings equal segments side by side; adjacent_find reaching the end means that no two
  // are equal.
  std::sort(segments.begin(), segments.end());
  EXPECT_EQ(std::adjacent_find(segments.begin(), segments.end()), segments.end());
}

// The operation fills a word, so -1 becomes FFh, FFh; of the key number only the low byte
// survives, so 1234h becomes 34h and -2 becomes FEh.
TEST_F(RecordManagerCallTest, OperationAndKeyNumberAsWordAndLowByte) {
  LoadRecordManager();
  struct Case {
    int16_t operation, key_number;
    uint8_t operation_low, operation_high, key_byte;
  };
  const Case cases[] = {
      {0, 0, 0x00, 0x00, 0x00},   {12, 1, 0x0C, 0x00, 0x01},      {14, -2, 0x0E, 0x00, 0xFE},
      {213, 0, 0xD5, 0x00, 0x00}, {-1, 0x1234, 0xFF, 0xFF, 0x34},
  };
  for (const Case& c : cases) {
    // Without this, requests_[0] would still be the first case's block.
    requests_.clear();
    Call(c.operation, c.key_number);
    ASSERT_EQ(requests_.size(), 1u);
    const std::array<uint8_t, 28>& b = requests_[0].block;
    EXPECT_EQ(b[14], c.operation_low) << c.operation;
    EXPECT_EQ(b[15], c.operation_high) << c.operation;
    EXPECT_EQ(b[21], c.key_byte) << c.key_number;
  }
}

// The overload taking a key length is passed 30, yet byte 20 still reads 255. The data length of 0
// must arrive as 0 and not as the buffer's size.
TEST_F(RecordManagerCallTest, KeyLengthOfTheLocalEntryIsDropped) {
  LoadRecordManager();
  std::array<uint8_t, 30> name{};
  int16_t length = 0;
  EXPECT_EQ(RecordManagerCall(program_.recman, 0, position_, data_, length, name, 30, -2), 0);
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].block[20], 0xFF);
  EXPECT_EQ(requests_[0].block[21], 0xFE);
  EXPECT_EQ(requests_[0].key, name.data());
  EXPECT_EQ(Word(requests_[0].block, 4), 0);
}

TEST_F(RecordManagerCallTest, NotLoadedGivesStatus20AndLeavesTheLength) {
  // No record manager at all, and a foreign program on the vector.
  for (FarPointer vector : {FarPointer{0, 0}, FarPointer{0x0034, 0xC800}}) {
    interrupts().SetVector(0x7B, vector);
    // Set anew so that an unchanged 111 proves that the failed call wrote no length.
    length_ = 111;
    EXPECT_EQ(Call(5), 20);
    EXPECT_EQ(length_, 111);
  }
  EXPECT_EQ(Trace(), "21:357B 21:357B");  // no probe, no request
  EXPECT_FALSE(program_.recman.MultiUserProbed);
}

// Under DOS 2 the probe flag stays false, so the second request asks for the version again. Both
// requests go to 7Bh although a 2Fh handler would answer.
TEST_F(RecordManagerCallTest, OldDosAsksTheVersionAtEveryRequest) {
  LoadRecordManager();
  LoadMultiUser(7);  // present, but never probed under DOS 2
  dos_major_ = 2;
  Call(0);
  Call(6);
  EXPECT_EQ(Trace(), "21:357B 21:3000 7B:0000 21:357B 21:3000 7B:0000");
  EXPECT_FALSE(program_.recman.MultiUserProbed);
  EXPECT_FALSE(program_.recman.MultiUser);
  EXPECT_EQ(requests_.size(), 2u);
}

// The handler leaves AL at 00h, so the probe finds no multi-user variant. That answer is
// remembered: the second call checks only the 7Bh vector before its request.
TEST_F(RecordManagerCallTest, SingleUserIsProbedOnce) {
  LoadRecordManager();
  // A multiplex handler that does not know function ABh.
  interrupts().Install(0x2F, [this](Registers& r) { Note(0x2F, r); }, {});
  dos_major_ = 3;
  Call(0);
  Call(6);
  EXPECT_EQ(Trace(), "21:357B 21:3000 2F:AB00 7B:0000 21:357B 7B:0000");
  EXPECT_TRUE(program_.recman.MultiUserProbed);
  EXPECT_FALSE(program_.recman.MultiUser);
}

// Every refusal is followed by one wait, 7F:0200, and the same request again. The first call
// therefore tries AB01h three times with BX 0; the second starts at AB02h with BX 0042h.
TEST_F(RecordManagerCallTest, MultiUserRetriesUntilTakenAndKeepsTheIdentifier) {
  LoadRecordManager();
  LoadMultiUser(0x0042);
  reply_status_ = 9;
  reply_length_ = 50;
  refusals_ = 2;
  EXPECT_EQ(Call(6), 9);
  EXPECT_EQ(length_, 50);
  EXPECT_EQ(program_.recman.ProcessId, 0x0042);
  // The fake counted the earlier refusals down to 0, so the second call needs its own.
  refusals_ = 1;
  Call(6);
  EXPECT_EQ(Trace(),
            "21:357B 21:3000 2F:AB00 "
            "2F:AB01/0000 7F:0200 2F:AB01/0000 7F:0200 2F:AB01/0000 "
            "21:357B 2F:AB02/0042 7F:0200 2F:AB02/0042");
  EXPECT_TRUE(program_.recman.MultiUser);
  EXPECT_EQ(requests_.size(), 2u);  // 7Bh never raised: only the accepted tries served
}

TEST(RecordManagerCallPlatform, StockDosWithoutMultiUser) {
  MemoryPlatform machine;
  Program program(machine.platform());
  std::array<uint8_t, 128> position{};
  std::array<uint8_t, 8> data{}, key{};
  int16_t length = 8;
  EXPECT_EQ(RecordManagerCall(program.recman, 0, position, data, length, key, 0), 20);
  int served = 0;
  // Installed after the first call on the same program: the vector is looked up at each call, so a
  // record manager loaded later is found. The handler writes no status, so the 0 below is what the
  // status word held beforehand.
  machine.interrupts().Install(
      0x7B, [&](Registers&) { ++served; }, FarPointer{0x0033, 0xC800});
  EXPECT_EQ(RecordManagerCall(program.recman, 0, position, data, length, key, 0), 0);
  EXPECT_EQ(served, 1);
  EXPECT_TRUE(program.recman.MultiUserProbed);  // DOS 6.22
  EXPECT_FALSE(program.recman.MultiUser);       // nobody answers 2Fh
}

// --- Lock diagnostics ---------------------------------------------------

const std::string kRule(80, '\xC4');

class LockDiagnosticsTest : public RecordManagerCallTest {
 protected:
  LockDiagnosticsTest() {
    LoadRecordManager();
    // The frame's upper rule, and something to clear on row 25.
    screen().GotoXY(1, 2);
    screen().Write(kRule);
    screen().GotoXY(1, 25);
    // One short of the row, since writing column 80 of row 25 would scroll the screen.
    screen().Write(std::string(79, 'x'));
    // Taken by value after the drawing, as the state that a call without diagnostics must leave
    // untouched.
    before_ = screen();
  }
  void SetLock(const char* value) { machine_.environment().variables["LOCK"] = value; }
  void SetArgument(const char* value) { machine_.environment().arguments = {value}; }

  ScreenBuffer before_;
};

TEST_F(LockDiagnosticsTest, NothingUnlessLockIsExactlyYes) {
  SetArgument("LOCKWAIT");
  // A program remembers the environment from its first call, so each value needs a program of its
  // own; with program_ only the first value would be tested.
  auto call_in_fresh_program = [&] {
    Program program(machine_.platform());
    // Only what the call reports on standard error is looked at here.
    (void)RecordManagerCall(program.recman, 206, position_, data_, length_, key_, 0);
  };
  for (const char* value : {"yes", "Yes", "YES ", " YES", "", "1"}) {
    SetLock(value);
    call_in_fresh_program();
    EXPECT_EQ(screen(), before_) << '"' << value << '"';
  }
  machine_.environment().variables.clear();
  call_in_fresh_program();
  EXPECT_EQ(screen(), before_);
  EXPECT_EQ(console().snapshots().size(), 0u);
}

TEST_F(LockDiagnosticsTest, PlainRequestMarksRow2Only) {
  SetLock("YES");
  SetArgument("LOCKWAIT");
  Call(6);
  // The mark is 9 characters long with its leading blank, so 71 characters of the rule remain and
  // the cursor stops in column 10.
  EXPECT_EQ(screen().RowText(2), " LOCKWAIT" + kRule.substr(9));
  EXPECT_EQ(screen().RowText(25), before_.RowText(25));
  EXPECT_EQ(screen().bells(), 0);
  EXPECT_EQ(screen().cursor_column(), 10);
  EXPECT_EQ(screen().cursor_row(), 2);
  Call(200);  // the lock bias itself is no lock
  EXPECT_EQ(screen().RowText(25), before_.RowText(25));
  EXPECT_EQ(console().snapshots().size(), 0u);  // never waited
}

TEST_F(LockDiagnosticsTest, LockingRequestShowsActiveLockWithBell) {
  SetLock("YES");
  SetArgument("lockwait");  // not the argument: no wait
  Call(206);
  EXPECT_EQ(screen().RowText(2), " LOCKWAIT" + kRule.substr(9));
  // The 69 blanks show that the rest of the row was cleared of its x's, not merely overwritten by
  // the 11 letters.
  EXPECT_EQ(screen().RowText(25), "Active Lock" + std::string(69, ' '));
  EXPECT_EQ(screen().bells(), 1);
  EXPECT_EQ(screen().cursor_column(), 12);
  EXPECT_EQ(screen().cursor_row(), 25);
  EXPECT_EQ(console().snapshots().size(), 0u);
}

// The diagnostics do not depend on a loaded record manager: both texts appear though the call
// returns 20.
TEST_F(LockDiagnosticsTest, ShownAlsoWhenNotLoaded) {
  interrupts().SetVector(0x7B, {});
  SetLock("YES");
  EXPECT_EQ(Call(206), 20);
  EXPECT_EQ(screen().Text(1, 2, 9), " LOCKWAIT");
  EXPECT_EQ(screen().Text(1, 25, 11), "Active Lock");
}

TEST_F(LockDiagnosticsTest, LockWaitWritesOneKeyCodeOverTheBlank) {
  SetLock("YES");
  SetArgument("LOCKWAIT");
  console().AddKeys("k");
  Call(206);
  ASSERT_EQ(console().snapshots().size(), 2u);  // the wait, then the read
  // The first snapshot already holds the text, so the message is on screen before the wait for a
  // key begins.
  EXPECT_EQ(console().snapshots()[0].Text(1, 25, 11), "Active Lock");
  // The key lands in column 1, the blank before LOCKWAIT, which leaves the cursor in column 2.
  EXPECT_EQ(screen().RowText(2), "kLOCKWAIT" + kRule.substr(9));
  EXPECT_EQ(screen().cursor_column(), 2);
  EXPECT_EQ(screen().cursor_row(), 2);
  EXPECT_EQ(console().keys_read(), 1);
}

TEST_F(LockDiagnosticsTest, ExtendedKeyLeavesItsSecondCodeForTheNextRead) {
  SetLock("YES");
  SetArgument("LOCKWAIT");
  // The length is given because the text starts with a zero byte, which would otherwise end it at
  // once.
  console().AddKeys(std::string("\0\x3B", 2));  // F1
  Call(207);
  EXPECT_EQ(screen().At(1, 2).ch, 0x00);
  EXPECT_EQ(console().keys_left(), 1u);
  EXPECT_EQ(console().ReadKey(), 0x3B);
}

TEST_F(LockDiagnosticsTest, EnvironmentIsReadOncePerProgram) {
  SetLock("YES");
  Call(6);
  // Comes too late to matter: the first call has already fixed YES for this program.
  SetLock("NO");
  Call(206);
  EXPECT_EQ(screen().Text(1, 25, 11), "Active Lock");
}

}  // namespace
}  // namespace arpk
