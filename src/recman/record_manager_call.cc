// The record manager call: presence test, multi-user probe, parameter
// block, interrupt, and the caller's hook after each request. It runs once
// per record of a walk, so it allocates nothing and does no more than a
// request needs: the parameter block, the status word and the far mappings
// are kept from one request to the next (far_request.h), and the presence
// test reads the vector table while DOS is the platform's own.
#include "recman/record_manager_call.h"

#include "platform/host/signals.h"
#include "record_manager/entry_points.h"
#include "record_manager/store_status.h"

namespace arpk {

namespace {

constexpr uint8_t kDosVector = 0x21;
constexpr uint8_t kWaitVector = 0x7F;

constexpr uint16_t kGetDosVersion = 0x3000;
constexpr uint16_t kWaitBetweenTries = 0x0200;

constexpr uint8_t kFirstMultiUserDos = 3;

bool RecordManagerLoaded(Interrupts& interrupts) {
  return interrupts.DosGetVector(kRecordManagerVector).offset == kRecordManagerEntryOffset;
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
  regs.ax = MultiplexCall(kMultiUserProbe);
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
    regs.ax = MultiplexCall(state.ProcessId == 0 ? kMultiUserFirstRequest : kMultiUserRequest);
    interrupts.Intr(kMultiplexVector, regs);
    if (regs.al() == kMultiUserTaken) break;
    Registers wait;
    wait.ax = kWaitBetweenTries;
    interrupts.Intr(kWaitVector, wait);
  }
  if (state.ProcessId == 0) state.ProcessId = regs.bx;
}

}  // namespace

StoreStatus RecordManagerCall(RecordManagerState& state, int16_t operation,
                              std::span<uint8_t> position_block, std::span<uint8_t> data,
                              int16_t& data_length, std::span<uint8_t> key, int16_t key_number) {
  Interrupts& interrupts = state.interrupts;
  StoreStatus status = kStatusNotLoaded;
  if (RecordManagerLoaded(interrupts)) {
    if (!state.MultiUserProbed) ProbeMultiUser(interrupts, state);

    FarPointer block = state.request.Prepare(
        interrupts.memory(), position_block, data, static_cast<uint16_t>(data_length),
        static_cast<uint16_t>(operation), key, static_cast<uint8_t>(key_number));
    Send(interrupts, state, block);
    // A signal that arrived meanwhile ends the program here: the store gave
    // the request up (status 2) rather than wait on, and nothing after it
    // should act on that status.
    EndIfSignalled();
    data_length = static_cast<int16_t>(state.request.DataLength());
    status = static_cast<StoreStatus>(static_cast<int16_t>(state.request.Status()));
  }
  if (state.after_request && !state.after_request->Done(operation)) state.after_request = nullptr;
  return status;
}

StoreStatus RecordManagerCall(RecordManagerState& state, int16_t operation,
                              std::span<uint8_t> position_block, std::span<uint8_t> data,
                              int16_t& data_length, std::span<uint8_t> key, int16_t /*key_length*/,
                              int16_t key_number) {
  return RecordManagerCall(state, operation, position_block, data, data_length, key, key_number);
}

}  // namespace arpk
