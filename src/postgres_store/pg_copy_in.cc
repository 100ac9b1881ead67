// A COPY ... FROM STDIN on one connection; see pg_copy_in.h.
#include "postgres_store/pg_copy_in.h"

namespace arpk {

StoreStatus PgCopyIn::Lost() {
  if (db_.alive()) db_.LoseToLibpq();
  return db_.Failed(nullptr);
}

StoreStatus PgCopyIn::Start(const char* sql) {
  if (!db_.BeginRequest()) return kStatusIoError;
  if (!Pq().PQsendQuery(db_.conn_, sql)) return Lost();
  if (StoreStatus flushed = Flush(); flushed != kStatusOk) return flushed;
  const Deadline deadline = NextDeadline();
  while (Pq().PQisBusy(db_.conn_)) {
    if (!db_.AwaitSocket(false, deadline)) return db_.Failed(nullptr);
    if (Pq().PQconsumeInput(db_.conn_) == 0) return Lost();
  }
  PgResult r(Pq().PQgetResult(db_.conn_));
  if (r.get() == nullptr) return Lost();
  if (Pq().PQresultStatus(r.get()) == PGRES_COPY_IN) {
    copying_ = true;
    return kStatusOk;
  }
  StoreStatus status = db_.Failed(r.get());
  // The rest of the statement's answer, so that the connection is ready
  // for the next one.
  while (db_.alive()) {
    PgResult rest(Pq().PQgetResult(db_.conn_));
    if (rest.get() == nullptr) break;
  }
  return status;
}

StoreStatus PgCopyIn::Flush() {
  const Deadline deadline = NextDeadline();
  for (;;) {
    int flushed = Pq().PQflush(db_.conn_);
    if (flushed == 0) return kStatusOk;
    if (flushed < 0) return Lost();
    if (!db_.AwaitSocket(true, deadline)) return db_.Failed(nullptr);
    // A server that refuses the data says so while it still reads.
    if (Pq().PQconsumeInput(db_.conn_) == 0) return Lost();
  }
}

StoreStatus PgCopyIn::Put(std::span<const uint8_t> bytes) {
  if (!copying_ || !db_.alive()) return db_.Failed(nullptr);
  const int put = Pq().PQputCopyData(db_.conn_, reinterpret_cast<const char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
  if (put < 0) {
    // The server has ended the copy with an error: that is the reason.
    copying_ = false;
    return db_.alive() ? Results(nullptr) : Lost();
  }
  if (put == 0) {
    // libpq could not take it: send what it holds, then try once more.
    if (StoreStatus flushed = Flush(); flushed != kStatusOk) return flushed;
    return Put(bytes);
  }
  return Flush();
}

StoreStatus PgCopyIn::End(uint64_t& rows) {
  if (!copying_ || !db_.alive()) return db_.Failed(nullptr);
  copying_ = false;
  for (;;) {
    const int ended = Pq().PQputCopyEnd(db_.conn_, nullptr);
    if (ended < 0) return db_.alive() ? Results(nullptr) : Lost();
    if (ended > 0) break;
    if (StoreStatus flushed = Flush(); flushed != kStatusOk) return flushed;
  }
  if (StoreStatus flushed = Flush(); flushed != kStatusOk) return flushed;
  return Results(&rows);
}

StoreStatus PgCopyIn::Results(uint64_t* rows) {
  const Deadline deadline = NextDeadline();
  PgResult kept;
  for (;;) {
    while (Pq().PQisBusy(db_.conn_)) {
      if (!db_.AwaitSocket(false, deadline)) return db_.Failed(nullptr);
      if (Pq().PQconsumeInput(db_.conn_) == 0) return Lost();
    }
    PgResult r(Pq().PQgetResult(db_.conn_));
    if (r.get() == nullptr) break;
    // Still copying after the end: libpq's state is not what it should be.
    if (Pq().PQresultStatus(r.get()) == PGRES_COPY_IN) return Lost();
    ExecStatusType st = Pq().PQresultStatus(kept.get());
    if (kept.get() == nullptr || st == PGRES_COMMAND_OK) kept = std::move(r);
  }
  if (kept.get() == nullptr) return Lost();
  if (Pq().PQresultStatus(kept.get()) != PGRES_COMMAND_OK) return db_.Failed(kept.get());
  if (rows != nullptr) *rows = static_cast<uint64_t>(kept.affected());
  return kStatusOk;
}

}  // namespace arpk
