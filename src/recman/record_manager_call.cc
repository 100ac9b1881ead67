// The record manager call: presence test, multi-user probe, parameter
// block, interrupt and lock diagnostics. It runs once per record of a walk,
// so it allocates nothing: the parameter block and the status word live on
// the stack, the far mappings reuse their segments, and the environment is
// read once per Program.
#include "recman/record_manager_call.h"

#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <string>

#include "driver/program.h"
#include "platform/dos/signals.h"

namespace arpk {

namespace {

constexpr uint8_t kDosVector = 0x21;
constexpr uint8_t kMultiplexVector = 0x2F;
constexpr uint8_t kRecordManagerVector = 0x7B;
constexpr uint8_t kWaitVector = 0x7F;

constexpr uint16_t kGetRecordManagerVector = 0x3500 | kRecordManagerVector;
constexpr uint16_t kGetDosVersion = 0x3000;
constexpr uint16_t kMultiUserProbe = 0xAB00;
constexpr uint16_t kMultiUserFirstRequest = 0xAB01;
constexpr uint16_t kMultiUserRequest = 0xAB02;
constexpr uint16_t kWaitBetweenTries = 0x0200;

// The offset at which the record manager's interrupt entry lies once loaded.
constexpr uint16_t kRecordManagerEntryOffset = 0x0033;
constexpr uint8_t kMultiUserPresent = 0x4D;  // "M"
constexpr uint8_t kFirstMultiUserDos = 3;
constexpr int16_t kStatusNotLoaded = 20;
constexpr int16_t kLockBias = 200;
constexpr uint8_t kKeyLengthUnstated = 255;
// The record manager finds its own part of the position block here.
constexpr uint16_t kPositionBlockPrivateOffset = 38;

constexpr int kDataAddressAt = 0;
constexpr int kDataLengthAt = 4;
constexpr int kPositionPrivateAt = 6;
constexpr int kPositionAt = 10;
constexpr int kOperationAt = 14;
constexpr int kKeyAt = 16;
constexpr int kKeyLengthAt = 20;
constexpr int kKeyNumberAt = 21;
constexpr int kStatusAddressAt = 22;
constexpr int kInterfaceIdAt = 26;

using ParameterBlock = std::array<uint8_t, kParameterBlockSize>;

// Words little-endian; on a little-endian host one move each.
void PutWord(ParameterBlock& block, int at, uint16_t value) {
  if constexpr (std::endian::native != std::endian::little) value = static_cast<uint16_t>(value << 8 | value >> 8);
  std::memcpy(&block[at], &value, 2);
}

uint16_t GetWord(const uint8_t* p) {
  uint16_t value;
  std::memcpy(&value, p, 2);
  if constexpr (std::endian::native != std::endian::little) value = static_cast<uint16_t>(value << 8 | value >> 8);
  return value;
}

// Offset word, then segment word: on a little-endian host one 32-bit move,
// made in a register (two 16-bit halves stored apart and loaded as one
// would wait for both stores to land).
void PutAddress(ParameterBlock& block, int at, FarPointer address) {
  if constexpr (std::endian::native == std::endian::little) {
    uint32_t word = address.offset | static_cast<uint32_t>(address.segment) << 16;
    std::memcpy(&block[at], &word, 4);
  } else {
    PutWord(block, at, address.offset);
    PutWord(block, at + 2, address.segment);
  }
}

bool RecordManagerLoaded(Interrupts& interrupts) {
  Registers regs;
  regs.ax = kGetRecordManagerVector;
  interrupts.Intr(kDosVector, regs);
  return regs.bx == kRecordManagerEntryOffset;
}

void ProbeMultiUser(Interrupts& interrupts, RecordManagerState& state) {
  Registers regs;
  regs.ax = kGetDosVersion;
  interrupts.Intr(kDosVector, regs);
  if (regs.al() < kFirstMultiUserDos) {
    state.MultiUser = false;  // asked again at the next request
    return;
  }
  state.MultiUserProbed = true;
  regs = Registers{};
  regs.ax = kMultiUserProbe;
  interrupts.Intr(kMultiplexVector, regs);
  state.MultiUser = regs.al() == kMultiUserPresent;
}

// Raises the record manager's interrupt with DS:DX = the parameter block;
// the multi-user variant is asked until it takes the request.
void Send(Interrupts& interrupts, RecordManagerState& state, FarPointer block) {
  Registers regs;
  if (!state.MultiUser) {
    regs.ds = block.segment;
    regs.dx = block.offset;
    interrupts.Intr(kRecordManagerVector, regs);
    return;
  }
  for (;;) {
    regs = Registers{};
    regs.ds = block.segment;
    regs.dx = block.offset;
    regs.bx = state.ProcessId;
    regs.ax = state.ProcessId == 0 ? kMultiUserFirstRequest : kMultiUserRequest;
    interrupts.Intr(kMultiplexVector, regs);
    if (regs.al() == 0) break;
    Registers wait;
    wait.ax = kWaitBetweenTries;
    interrupts.Intr(kWaitVector, wait);
  }
  if (state.ProcessId == 0) state.ProcessId = regs.bx;
}

LockDiagnostics DecideLockDiagnostics(const Environment& environment) {
  std::optional<std::string> lock = environment.Get("LOCK");
  if (!lock || *lock != "YES") return LockDiagnostics::kOff;
  return environment.Argument(1) == "LOCKWAIT" ? LockDiagnostics::kShowAndWait
                                               : LockDiagnostics::kShow;
}

void ShowLockDiagnostics(Program& p, int16_t operation) {
  RecordManagerState& state = p.recman;
  if (state.lock_diagnostics == LockDiagnostics::kUndecided) {
    state.lock_diagnostics = DecideLockDiagnostics(p.platform.environment);
  }
  if (state.lock_diagnostics == LockDiagnostics::kOff) return;
  ScreenBuffer& screen = p.console.screen();
  screen.GotoXY(1, 2);
  screen.Write(" LOCKWAIT");
  if (operation <= kLockBias) return;
  screen.GotoXY(1, 25);
  screen.Write("Active Lock\a");
  screen.ClrEol();
  if (state.lock_diagnostics != LockDiagnostics::kShowAndWait) return;
  p.console.WaitForKey();
  screen.GotoXY(1, 2);
  // One code only: of an extended key the second code stays for the next read.
  screen.WriteChar(p.console.ReadKey());
}

}  // namespace

int16_t RecordManagerCall(Program& p, int16_t operation, std::span<uint8_t> position_block,
                          std::span<uint8_t> data, int16_t& data_length, std::span<uint8_t> key,
                          int16_t key_number) {
  Interrupts& interrupts = p.platform.interrupts;
  int16_t status = kStatusNotLoaded;
  if (RecordManagerLoaded(interrupts)) {
    RecordManagerState& state = p.recman;
    if (!state.MultiUserProbed) ProbeMultiUser(interrupts, state);

    FarMemory& memory = interrupts.memory();
    std::array<uint8_t, 2> status_word{};
    ParameterBlock block{};
    ScopedFarMapping data_at(memory, data);
    ScopedFarMapping position_at(memory, position_block);
    ScopedFarMapping key_at(memory, key);
    ScopedFarMapping status_at(memory, status_word);
    ScopedFarMapping block_at(memory, block);
    FarPointer position = position_at.pointer();

    PutAddress(block, kDataAddressAt, data_at.pointer());
    PutWord(block, kDataLengthAt, static_cast<uint16_t>(data_length));
    PutAddress(block, kPositionPrivateAt,
               FarPointer{static_cast<uint16_t>(position.offset + kPositionBlockPrivateOffset),
                          position.segment});
    PutAddress(block, kPositionAt, position);
    PutWord(block, kOperationAt, static_cast<uint16_t>(operation));
    PutAddress(block, kKeyAt, key_at.pointer());
    block[kKeyLengthAt] = kKeyLengthUnstated;
    block[kKeyNumberAt] = static_cast<uint8_t>(key_number);
    PutAddress(block, kStatusAddressAt, status_at.pointer());
    PutWord(block, kInterfaceIdAt, kInterfaceId);

    Send(interrupts, state, block_at.pointer());
    // A signal that arrived meanwhile ends the program here: the store gave
    // the request up (status 2) rather than wait on, and nothing after it
    // should act on that status.
    EndIfSignalled();

    data_length = static_cast<int16_t>(GetWord(&block[kDataLengthAt]));
    status = static_cast<int16_t>(GetWord(status_word.data()));
  }
  ShowLockDiagnostics(p, operation);
  return status;
}

int16_t RecordManagerCall(Program& p, int16_t operation, std::span<uint8_t> position_block,
                          std::span<uint8_t> data, int16_t& data_length, std::span<uint8_t> key,
                          int16_t /*key_length*/, int16_t key_number) {
  return RecordManagerCall(p, operation, position_block, data, data_length, key, key_number);
}

}  // namespace arpk
