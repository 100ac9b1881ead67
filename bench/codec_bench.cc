// Per-call cost of the field codec and of the record manager call, the work
// done for every record of a walk: number and date conversions both ways,
// the six-column text of counters and keys, and one request to a record
// manager that does nothing.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "driver/program.h"
#include "field_codec/field_codec.h"
#include "recman/record_manager_call.h"
#include "record_manager/block_layout.h"
#include "support/memory_platform.h"

namespace arpk {
namespace {

constexpr size_t kValues = 1024;  // a power of two

std::vector<std::array<uint8_t, 8>> WorkingNumbers() {
  std::vector<std::array<uint8_t, 8>> slots(kValues);
  for (size_t i = 0; i < kValues; ++i) {
    std::array<uint8_t, 6> real = *DoubleToReal(static_cast<double>(i * 7919) + 0.25 * (i % 4));
    std::copy(real.begin(), real.end(), slots[i].begin());
  }
  return slots;
}

std::vector<std::array<uint8_t, 8>> StoredNumbers() {
  std::vector<std::array<uint8_t, 8>> slots = WorkingNumbers();
  for (auto& slot : slots) EncodeNumber(slot);
  return slots;
}

// Date numbers of style L; `offset` shifts them (negative ones take the text path).
std::vector<std::array<uint8_t, 6>> WorkingDates(double offset) {
  std::vector<std::array<uint8_t, 6>> slots(kValues);
  for (size_t i = 0; i < kValues; ++i) {
    double date = 19900101 + (i % 30) * 10000 + (i % 12) * 100 + (i % 28);
    slots[i] = *DoubleToReal(date + offset);
  }
  return slots;
}

// Converts a fresh copy of one of the slots per iteration, as the access
// layer converts each field of the record buffer once per request.
template <typename Slot, typename Convert>
void ConvertEach(benchmark::State& state, const std::vector<Slot>& values, Convert convert) {
  size_t i = 0;
  for (auto _ : state) {
    Slot slot = values[i++ & (kValues - 1)];
    convert(slot);
    benchmark::DoNotOptimize(slot);
  }
}

void BM_EncodeNumber(benchmark::State& state) {
  ConvertEach(state, WorkingNumbers(), [](auto& slot) { EncodeNumber(slot); });
}
void BM_DecodeNumber(benchmark::State& state) {
  ConvertEach(state, StoredNumbers(),
              [](auto& slot) { benchmark::DoNotOptimize(DecodeNumber(slot).ok()); });
}
BENCHMARK(BM_EncodeNumber);
BENCHMARK(BM_DecodeNumber);

void BM_EncodeDateL(benchmark::State& state) {
  ConvertEach(state, WorkingDates(0), [](auto& slot) { EncodeDate(slot, 'L'); });
}
void BM_EncodeDateS(benchmark::State& state) {
  ConvertEach(state, WorkingDates(-19000000), [](auto& slot) { EncodeDate(slot, 'S'); });
}
void BM_EncodeDateNegative(benchmark::State& state) {
  ConvertEach(state, WorkingDates(-40000000), [](auto& slot) { EncodeDate(slot, 'L'); });
}
void BM_DecodeDate(benchmark::State& state) {
  auto values = WorkingDates(0);
  for (auto& slot : values) EncodeDate(slot, 'L');
  ConvertEach(state, values, [](auto& slot) { DecodeDate(slot, 'S'); });
}
BENCHMARK(BM_EncodeDateL);
BENCHMARK(BM_EncodeDateS);
BENCHMARK(BM_EncodeDateNegative);
BENCHMARK(BM_DecodeDate);

// Counters (small), halves, numbers wider than six columns, and numbers of
// 2^63 or more (the C library's path).
void SixColumn(benchmark::State& state, double scale, double add) {
  std::vector<double> values(kValues);
  for (size_t i = 0; i < kValues; ++i) values[i] = static_cast<double>(i) * scale + add;
  size_t i = 0;
  for (auto _ : state) {
    std::string text = SixColumnText(values[i++ & (kValues - 1)]);
    benchmark::DoNotOptimize(text);
  }
}
void BM_SixColumnCounter(benchmark::State& state) { SixColumn(state, 1, 1); }
void BM_SixColumnHalves(benchmark::State& state) { SixColumn(state, -97, 0.5); }
void BM_SixColumnWide(benchmark::State& state) { SixColumn(state, 1e9, 1e12); }
void BM_SixColumnHuge(benchmark::State& state) { SixColumn(state, 1e25, 1e30); }
BENCHMARK(BM_SixColumnCounter);
BENCHMARK(BM_SixColumnHalves);
BENCHMARK(BM_SixColumnWide);
BENCHMARK(BM_SixColumnHuge);

// One Get Next to a record manager that answers nothing (status word 0).
void RecordManagerCalls(benchmark::State& state, bool lock_diagnostics) {
  MemoryPlatform machine;
  if (lock_diagnostics) machine.environment().variables["LOCK"] = "YES";
  machine.interrupts().Install(
      0x7B, [](Registers&) {}, FarPointer{0x0033, 0xC800});
  Program program(machine.platform());
  std::array<uint8_t, kPositionBlockLength> position{};
  std::array<uint8_t, 111> record{};
  std::array<uint8_t, 8> key{};
  for (auto _ : state) {
    int16_t length = 111;
    int16_t status = RecordManagerCall(program.recman, 6, position, record, length, key, 8, 0);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(length);
  }
}
void BM_RecordManagerCall(benchmark::State& state) { RecordManagerCalls(state, false); }
void BM_RecordManagerCallLockYes(benchmark::State& state) { RecordManagerCalls(state, true); }
BENCHMARK(BM_RecordManagerCall);
BENCHMARK(BM_RecordManagerCallLockYes);

}  // namespace
}  // namespace arpk
