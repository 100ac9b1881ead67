// Where the record manager is reached: its interrupt vector and the offset
// its entry point lies at (how a caller tells that it is loaded), and the
// DOS multiplex interrupt through which the multi-user record manager
// answers its probe and takes requests with a process identifier.
#pragma once

#include <cstdint>

namespace arpk {

constexpr uint8_t kRecordManagerVector = 0x7B;
constexpr uint16_t kRecordManagerEntryOffset = 0x0033;

constexpr uint8_t kMultiplexVector = 0x2F;
constexpr uint8_t kMultiplexFunction = 0xAB;  // AH
// AL of the three multiplex calls: the probe ("M" back in AL when present),
// the first request of a process (a new identifier back in BX), a later
// request (the identifier in BX). A request answers in AL whether it was
// taken or refused for now (to be sent again).
constexpr uint8_t kMultiUserProbe = 0x00;
constexpr uint8_t kMultiUserFirstRequest = 0x01;
constexpr uint8_t kMultiUserRequest = 0x02;
constexpr uint8_t kMultiUserPresent = 0x4D;  // "M"
constexpr uint8_t kMultiUserTaken = 0;
constexpr uint8_t kMultiUserRefused = 1;

// AX of a multiplex call.
constexpr uint16_t MultiplexCall(uint8_t call) { return uint16_t{kMultiplexFunction} << 8 | call; }

}  // namespace arpk
