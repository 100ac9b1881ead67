// The shared store: the record manager's multi-user variant, with every
// record file in one PostgreSQL database that all workstations reach. It
// answers the same requests with the same statuses and positioning as the
// local store (record_store.h); only where the records live differs.
//
// Installed, it answers the multiplex interrupt 2Fh, function ABh:
//   AX AB00h: AL = 4Dh, the variant is present;
//   AX AB01h, BX 0: opens the session, hands out its process identifier in
//     BX (unique among the workstations connected at the time) and serves
//     the request at DS:DX;
//   AX AB02h, BX the identifier: serves the request at DS:DX.
// AL comes back 0 when the request was taken, 1 when it was refused for a
// passing condition (the server busy, a serialization conflict, a row lock
// not granted in time): nothing of it was done and the caller tries again.
// A server that cannot be reached is no passing condition: the request is
// taken and answers status 2; so is one that does not answer a round trip
// within the reply limit, and any round trip a signal interrupts (the
// program's call then ends the program). Interrupt 7Bh is served too (entry offset
// 0033h), so that the call finds a record manager loaded.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/dos/interrupts.h"
#include "postgres_store/pg_connection.h"
#include "record_manager/record_requests.h"

namespace arpk {

class SharedStore : public RecordRequests {
 public:
  // `reply_limit`: how long one round trip waits for the server's answer
  // before the request fails with 2 and the connection is given up.
  // `program` names the connections (application_name) unless `conninfo`
  // does.
  explicit SharedStore(std::string conninfo,
                       std::chrono::milliseconds reply_limit = kDefaultReplyLimit,
                       std::string program = "arpk01");
  ~SharedStore() override;
  SharedStore(const SharedStore&) = delete;
  SharedStore& operator=(const SharedStore&) = delete;

  // One request, as RecordStore::Request. A passing condition answers its
  // status (85) here; only the multiplex entry refuses.
  StoreStatus Request(uint16_t operation, std::span<uint8_t> position_block,
                      std::span<uint8_t> data, uint16_t& data_length, std::span<uint8_t> key,
                      int8_t key_number) override;

  // Why a connection failed or was lost, last: libpq's reason or "no
  // answer from the server within N s"; empty when none failed, or when a
  // signal ended the wait.
  std::string FailureReason() const override;

  // Opens the session if none is open and answers its process identifier:
  // 0 when it cannot be opened (the server cannot be reached, or refuses
  // the role: the first request then answers why, 2 or 46); nothing when
  // it refuses for now.
  std::optional<uint16_t> Session();

  // Installs the store at 2Fh (function ABh) and at 7Bh. The store must
  // outlive the requests made through `interrupts`.
  void Install(Interrupts& interrupts);
  // Serves one multiplex interrupt (Install points 2Fh here).
  void Multiplex(FarMemory& memory, Registers& regs);

  // How long a request may be refused before it is answered with its
  // status all the same: a condition that lasts is no passing one.
  static constexpr std::chrono::seconds kLongestRefusal{60};

 private:
  struct Impl;
  // The request's status, or nothing (refused, nothing of it done) when
  // `may_refuse` and the condition is passing.
  std::optional<StoreStatus> Serve(uint16_t operation, std::span<uint8_t> position_block,
                                   std::span<uint8_t> data, uint16_t& data_length,
                                   std::span<uint8_t> key, int8_t key_number, bool may_refuse);

  std::unique_ptr<Impl> impl_;
  std::optional<std::chrono::steady_clock::time_point> refused_since_;
};

}  // namespace arpk
