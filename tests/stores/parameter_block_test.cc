// The record manager interrupt: a hand-built 28-byte parameter block at
// DS:DX, buffers reached through far addresses, the data length and the
// status written back, and addresses that do not resolve.
#include "platform/dos/interrupts.h"
#include "record_manager/interrupt_handler.h"
#include "support/store_fixture.h"

namespace arpk::testing {
namespace {

// Plays the part of a DOS program calling INT 7Bh. The parameter block, position block and status
// word are members, so a position block filled by one open serves the calls after it, while each
// call rewrites the whole parameter block. Overrides and the interface id stay in force until a
// test puts them back.
class ParameterBlockTest : public StoreTest {
 protected:
  // The local store: this fixture never runs on another.
  void SetUp() override { static_cast<RecordStore&>(store_).Install(interrupts_); }

  // One request through INT 7Bh, laid out as the program's call lays it out.
  int16_t Call(uint16_t op, std::span<uint8_t> data, uint16_t& data_length, std::span<uint8_t> key,
               int8_t key_number) {
    // The mappings last only for this call, so every address is taken afresh from them and none
    // may be kept for a later request.
    FarMemory& memory = interrupts_.memory();
    ScopedFarMapping data_map(memory, data), position_map(memory, position_), key_map(memory, key),
        status_map(memory, status_word_), block_map(memory, block_);
    // Low byte first, whatever the host's byte order: 0x1234 goes in as 0x34, 0x12.
    auto word = [&](size_t at, uint16_t v) {
      block_[at] = static_cast<uint8_t>(v);
      block_[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    // A far address takes four bytes, offset before segment.
    auto address = [&](size_t at, FarPointer p) {
      word(at, p.offset);
      word(at + 2, p.segment);
    };
    address(0, data_override_.value_or(data_map.pointer()));
    word(4, data_length);
    FarPointer position = position_override_.value_or(position_map.pointer());
    // The block carries two addresses into the same position block, this one 38 bytes further in.
    // The cast keeps the sum a 16-bit offset within the segment.
    address(6, FarPointer{static_cast<uint16_t>(position.offset + 38), position.segment});
    address(10, position);
    word(14, op);
    address(16, key_override_.value_or(key_map.pointer()));
    block_[20] = 0xFF;
    block_[21] = static_cast<uint8_t>(key_number);
    address(22, status_map.pointer());
    word(26, interface_id_);
    // A fill pattern, so that a handler which writes no status shows up as 0xEEEE and not as the
    // status of the call before.
    status_word_ = {0xEE, 0xEE};

    Registers regs;
    regs.ds = block_map.pointer().segment;
    regs.dx = block_map.pointer().offset;
    // Only the direct call reports whether the request was taken; through the interrupt, taken_
    // keeps its old value.
    if (refusable_)
      taken_ = ServeRecordManagerInterrupt(*refusable_, memory, regs);
    else
      interrupts_.Intr(kRecordManagerVector, regs);
    // Read back from the block, not from the handler: if nothing was written there, the caller
    // gets its own length again.
    data_length = static_cast<uint16_t>(block_[4] | block_[5] << 8);
    return static_cast<int16_t>(status_word_[0] | status_word_[1] << 8);
  }

  // An open has no data buffer: the file name travels in the key buffer and the mode in the key
  // number byte.
  int16_t CallOpen(const std::string& name, int8_t mode) {
    auto key = FileName(name);
    uint16_t length = 0;
    return Call(kOpOpen, {}, length, key, mode);
  }

  Interrupts interrupts_;
  const RefusableRequests* refusable_ = nullptr;  // serves in place of the store when set
  bool taken_ = true;
  std::array<uint8_t, kParameterBlockLength> block_{};
  std::array<uint8_t, 128> position_{};
  std::array<uint8_t, 2> status_word_{};
  uint16_t interface_id_ = kParameterBlockInterfaceId;
  // When set, these replace the address of the real mapping, which is still made.
  std::optional<FarPointer> data_override_, position_override_, key_override_;
};

TEST_F(ParameterBlockTest, InstalledAtItsVectorAndEntryOffset) {
  EXPECT_EQ(interrupts_.Vector(kRecordManagerVector).offset, kRecordManagerEntryOffset);
}

TEST_F(ParameterBlockTest, ARunThroughTheInterrupt) {
  auto definition = ArticleDefinition();
  auto name = FileName("DATA.XTR");
  uint16_t length = 400;
  ASSERT_EQ(Call(kOpCreate, definition, length, name, 0), kStatusOk);
  ASSERT_EQ(CallOpen("DATA.XTR", 0), kStatusOk);

  std::array<uint8_t, 8> key{};
  // Inserted out of order, so that reading 1 first and 2 next shows key order and not insertion
  // order.
  for (double k : {3, 1, 2}) {
    Record record = MakeRecord(k, static_cast<uint8_t>(k));
    // The length goes in and comes out, so it is stated anew before a request that depends on it.
    length = kRecordLength;
    ASSERT_EQ(Call(kOpInsert, record, length, key, 0), kStatusOk);
  }
  Record record{};
  length = kRecordLength;
  ASSERT_EQ(Call(kOpGetFirst, record, length, key, 0), kStatusOk);
  EXPECT_EQ(record, MakeRecord(1, 1));
  EXPECT_EQ(length, kRecordLength);
  double got;
  std::memcpy(&got, key.data(), 8);
  EXPECT_EQ(got, 1);
  length = kRecordLength;
  ASSERT_EQ(Call(kOpGetNext + kLockBias, record, length, key, 0), kStatusOk);
  EXPECT_EQ(record, MakeRecord(2, 2));
  length = kRecordLength;
  EXPECT_EQ(Call(kOpGetEqual, record, length, key, 1), kStatusInvalidKeyNumber);
  EXPECT_EQ(length, 0);  // no data returned
  length = kRecordLength;
  // The Get Equal that failed did not move the position, so this deletes record 2, which the
  // locking read made current.
  EXPECT_EQ(Call(kOpDelete, record, length, key, 0), kStatusOk);
  EXPECT_EQ(length, kRecordLength);  // a write leaves it as it was
  length = 0;
  ASSERT_EQ(Call(kOpClose, {}, length, key, 0), kStatusOk);
  EXPECT_EQ(Call(kOpClose, {}, length, key, 0), kStatusFileNotOpen);
}

TEST_F(ParameterBlockTest, KeyNumberByteFEhOpensReadOnly) {
  ASSERT_EQ(Create("DATA.XTR"), kStatusOk);
  // Mode -2 is stored as the byte FEh.
  ASSERT_EQ(CallOpen("DATA.XTR", -2), kStatusOk);
  Record record = MakeRecord(1);
  std::array<uint8_t, 8> key{};
  uint16_t length = kRecordLength;
  EXPECT_EQ(Call(kOpInsert, record, length, key, 0), kStatusAccessDenied);
}

TEST_F(ParameterBlockTest, AddressesThatDoNotResolve) {
  ASSERT_EQ(Create("DATA.XTR"), kStatusOk);
  ASSERT_EQ(CallOpen("DATA.XTR", 0), kStatusOk);
  Record record = MakeRecord(1);
  std::array<uint8_t, 8> key{};
  uint16_t length = kRecordLength;
  ASSERT_EQ(Call(kOpInsert, record, length, key, 0), kStatusOk);
  // Offset first, then segment: the address is 0500:0000, where nothing is mapped.
  const FarPointer nowhere{0, 0x0500};

  length = kRecordLength;
  data_override_ = nowhere;
  EXPECT_EQ(Call(kOpGetFirst, record, length, key, 0), kStatusDataBufferShort);
  length = kRecordLength;
  EXPECT_EQ(Call(kOpInsert, record, length, key, 0), kStatusDataBufferShort);
  data_override_.reset();
  length = kRecordLength;  // stated, but only 50 bytes are mapped there
  EXPECT_EQ(Call(kOpGetFirst, std::span(record).first(50), length, key, 0), kStatusDataBufferShort);

  length = kRecordLength;
  key_override_ = nowhere;
  EXPECT_EQ(Call(kOpGetFirst, record, length, key, 0), kStatusKeyBufferShort);
  // The position block holds the open handle. The second open gets a blank one, and the copy put
  // back afterwards lets the remaining requests use the first handle again.
  auto in_use = position_;
  position_ = {};
  EXPECT_EQ(CallOpen("DATA.XTR", 0), kStatusInvalidFileName);
  position_ = in_use;
  key_override_.reset();

  position_override_ = nowhere;
  EXPECT_EQ(Call(kOpGetFirst, record, length, key, 0), kStatusFileNotOpen);
  position_override_.reset();

  // The addresses are all good again here, so the refusal can only come from the interface id.
  interface_id_ = 0x1234;
  EXPECT_EQ(Call(kOpGetFirst, record, length, key, 0), kStatusInvalidOperation);
  interface_id_ = kParameterBlockInterfaceId;
  length = kRecordLength;
  // The same handle still reads: none of the failures above closed it.
  EXPECT_EQ(Call(kOpGetFirst, record, length, key, 0), kStatusOk);
}

TEST_F(ParameterBlockTest, NoStatusWordMeansNoRequest) {
  ASSERT_EQ(Create("DATA.XTR"), kStatusOk);
  auto name = FileName("DATA.XTR");
  FarMemory& memory = interrupts_.memory();
  ScopedFarMapping key_map(memory, name), position_map(memory, position_),
      block_map(memory, block_);
  // Built by hand, as Call always supplies a mapped status word. Only segments are filled in
  // below; the offsets, and DX, stay 0, which relies on each mapping starting at offset 0 of its
  // segment.
  block_ = {};
  block_[10 + 2] = static_cast<uint8_t>(position_map.pointer().segment);
  block_[10 + 3] = static_cast<uint8_t>(position_map.pointer().segment >> 8);
  block_[16 + 2] = static_cast<uint8_t>(key_map.pointer().segment);
  block_[16 + 3] = static_cast<uint8_t>(key_map.pointer().segment >> 8);
  block_[20] = 0xFF;
  block_[22 + 2] = 0x05;  // status word at 0500:0000, mapped nowhere
  // The interface id, low byte first: 0x6176.
  block_[26] = 0x76;
  block_[27] = 0x61;
  Registers regs;
  regs.ds = block_map.pointer().segment;
  interrupts_.Intr(kRecordManagerVector, regs);
  EXPECT_EQ(position_, (std::array<uint8_t, 128>{}));  // nothing was opened
  regs.ds = 0x0500;                                    // no parameter block either
  // With no block there is nothing to look at afterwards; the test is that the interrupt returns.
  interrupts_.Intr(kRecordManagerVector, regs);
}

TEST_F(ParameterBlockTest, ARefusedRequestChangesNothingInTheCallersMemory) {
  // The server shortens the data length either way; only an answer is
  // written back.
  struct Case {
    // Empty stands for a request that was refused. The status word then keeps its 0xEEEE fill, and
    // the length stays kRecordLength although the server set its own to 0.
    std::optional<StoreStatus> answer;
    bool taken;
    int16_t status_word;
    uint16_t data_length;
  } cases[] = {
      {std::nullopt, false, static_cast<int16_t>(0xEEEE), kRecordLength},
      {kStatusKeyNotFound, true, kStatusKeyNotFound, 0},
  };
  for (const Case& c : cases) {
    RefusableRequests serve = [&](uint16_t, std::span<uint8_t>, std::span<uint8_t>,
                                  uint16_t& data_length, std::span<uint8_t>, int8_t) {
      data_length = 0;
      return c.answer;
    };
    // Points at a local of this round, so it has to be set again in each round before Call.
    refusable_ = &serve;
    Record record{};
    std::array<uint8_t, 8> key{};
    uint16_t length = kRecordLength;
    EXPECT_EQ(Call(kOpGetEqual, record, length, key, 0), c.status_word);
    EXPECT_EQ(taken_, c.taken);
    EXPECT_EQ(length, c.data_length);
  }
}

}  // namespace
}  // namespace arpk::testing
