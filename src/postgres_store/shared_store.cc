// The shared store's requests and its multiplex entry; see shared_store.h.
#include "postgres_store/shared_store.h"

#include <algorithm>
#include <bit>
#include <map>
#include <vector>

#include "platform/host/signals.h"
#include "postgres_store/pg_connection.h"
#include "postgres_store/shared_file.h"
#include "postgres_store/shared_schema.h"
#include "record_manager/block_layout.h"
#include "record_manager/entry_points.h"
#include "record_manager/handle_table.h"
#include "record_manager/interrupt_handler.h"
#include "record_manager/request_dispatch.h"

namespace arpk {
namespace {

constexpr uint16_t kEntrySegment = 0x0C80;
// Session identifiers are held as advisory locks (single 64-bit key form)
// in a range of their own: 'ARKP' above the 16-bit identifier.
constexpr int64_t kSessionLockBase = int64_t{0x41524B50} << 16;
constexpr size_t kMostLockNamesKept = 4096;

}  // namespace

struct SharedStore::Impl : SharedLockNames {
  Impl(std::string c, std::chrono::milliseconds limit, std::string p)
      : conninfo(std::move(c)), program(std::move(p)), reply_limit(limit) {}

  // What DispatchRequest asks of a store; `passing` notes a passing
  // failure of the request on the way.
  StoreStatus Create(std::span<const uint8_t> definition, std::span<const uint8_t> key);
  StoreStatus Open(std::span<uint8_t> position_block, std::span<const uint8_t> key, bool read_only);
  StoreStatus RemoveCreated(std::span<const uint8_t> key);
  SharedFile* Find(std::span<const uint8_t> block) const { return handles.Find(block); }
  void Close(std::span<uint8_t> block) { handles.Remove(block); }

  // The connection for work of no handle (Create, the session), made when
  // first needed and again once lost. The first handle opened while it is
  // free uses it too, so that a program with one file open holds one
  // connection.
  StoreStatus Control();
  // A connection for work that must stand outside any handle's transaction
  // (Create, RemoveCreated, lock names): the control connection, or, while
  // the handle that shares it is in a transaction or has a statement on its
  // way, a second one made for such work.
  StoreStatus Outside(PgConnection*& db);
  // Connects `db` and prepares what needs no table: a store that only
  // reads makes none.
  StoreStatus Connect(std::shared_ptr<PgConnection>& db);
  // A new connection for `db`, or the failure noted for FailureReason.
  StoreStatus NewConnection(std::shared_ptr<PgConnection>& db);
  // The statements on `db` that remove a file, prepared when first needed
  // on that connection (each connection has its own, in its own schema).
  StoreStatus PrepareRemove(PgConnection& db);
  // A handle uses the control connection.
  bool ControlLent() const {
    return handles.Any([&](const SharedFile& f) { return f.connection() == control.get(); });
  }
  StoreStatus OpenSession();
  // On the control connection, outside any transaction of a handle: a lock
  // name once made stays, whatever a handle's transaction does after.
  StoreStatus NameOf(int32_t file_id, double key, SharedLockName& name) override;

  // Notes why a connection of this request failed, for FailureReason.
  void NoteFailure(const StoreFailure& failure) {
    passing = failure.passing;
    if (!failure.why.empty()) fault = failure.why;
  }

  const std::string conninfo;
  const std::string program;
  const std::chrono::milliseconds reply_limit;
  std::shared_ptr<PgConnection> control;
  std::shared_ptr<PgConnection> aside;  // see Outside
  bool used_aside = false;              // by the request on its way
  // Lock names asked for already; they never change. Bounded: a locking
  // walk over a large file asks again after a while.
  std::map<std::pair<int32_t, uint64_t>, SharedLockName> lock_names;
  uint16_t process_id = 0;
  HandleTableOf<SharedFile> handles;
  bool passing = false;
  StoreStatus session_status = kStatusOk;  // how the last Session() went
  std::string fault;                       // why a connection failed or was lost, last
  // The files this store created, by catalogue entry: only those may be
  // removed again (an identifier is never given out twice).
  struct Made {
    std::string name;
    int32_t file_id;
  };
  std::vector<Made> made;
};

StoreStatus SharedStore::Impl::Control() {
  if (control && control->alive()) return kStatusOk;
  control.reset();
  process_id = 0;  // the lock that held it went with the connection
  return Connect(control);
}

StoreStatus SharedStore::Impl::Outside(PgConnection*& db) {
  StoreStatus status = Control();
  if (status != kStatusOk) return status;
  db = control.get();
  if (!control->busy() || !ControlLent()) return kStatusOk;
  if (!aside || !aside->alive()) {
    aside.reset();
    status = Connect(aside);
    if (status != kStatusOk) return status;
  }
  db = aside.get();
  used_aside = true;
  return kStatusOk;
}

StoreStatus SharedStore::Impl::NewConnection(std::shared_ptr<PgConnection>& db) {
  StoreResult<std::unique_ptr<PgConnection>> made =
      PgConnection::Connect(conninfo, program, reply_limit);
  if (!made.ok()) {
    NoteFailure(made.failure());
    return made.status();
  }
  db = std::move(made).value();
  return kStatusOk;
}

StoreStatus SharedStore::Impl::Connect(std::shared_ptr<PgConnection>& db) {
  StoreStatus status = NewConnection(db);
  if (status != kStatusOk) return status;
  status = db->Prepare("session", "SELECT pg_catalog.pg_try_advisory_lock($1::bigint)");
  if (status != kStatusOk) {
    NoteFailure({status, db->fault(), db->passing()});
    db.reset();
  }
  return status;
}

StoreStatus SharedStore::Impl::PrepareRemove(PgConnection& db) {
  // Removing a file: its entry locked first, so that no other transaction
  // is inserting into it (an insert holds a share lock on the entry) and
  // none can start, then checked empty as committed, then deleted.
  constexpr const char* kStatements[][2] = {
      {"lock_file", "SELECT 1 FROM {schema}.arpk_files WHERE file_id = $1 FOR UPDATE"},
      {"has_records", "SELECT EXISTS (SELECT 1 FROM {schema}.arpk_records WHERE file_id = $1)"},
      {"remove_file", "DELETE FROM {schema}.arpk_files WHERE file_id = $1"},
  };
  for (const auto& [name, sql] : kStatements) {
    StoreStatus status = db.Prepare(name, InSchema(sql, db.schema()).c_str());
    if (status != kStatusOk) return status;
  }
  return kStatusOk;
}

StoreStatus SharedStore::Impl::OpenSession() {
  StoreStatus status = Control();
  if (status != kStatusOk || process_id != 0) return status;
  // Start from the backend's process number folded into 16 bits, and take
  // the first identifier no connected workstation holds.
  auto pid = static_cast<uint32_t>(control->backend_pid());
  uint32_t start = pid ^ (pid >> 16);
  for (uint32_t i = 0; i < 0xFFFF; ++i) {
    auto id = static_cast<uint16_t>((start + i) % 0xFFFF + 1);
    StoreResult<PgResult> r = control->Run("session", PgParams().Bigint(kSessionLockBase + id));
    if (!r.ok()) {
      passing = r.failure().passing;
      return r.status();
    }
    if (r->rows() == 1 && r->Bool(0, 0)) {
      process_id = id;
      return kStatusOk;
    }
  }
  passing = true;  // every identifier taken: wait for a workstation to leave
  return kStatusFileLocked;
}

StoreStatus SharedStore::Impl::NameOf(int32_t file_id, double key, SharedLockName& name) {
  if (key == 0) key = 0;  // -0 is 0, as in the key's index
  const std::pair<int32_t, uint64_t> known(file_id, std::bit_cast<uint64_t>(key));
  if (auto it = lock_names.find(known); it != lock_names.end()) {
    name = it->second;
    return kStatusOk;
  }
  PgConnection* db = nullptr;
  StoreStatus status = Outside(db);
  if (status != kStatusOk) return status;
  // The name of the key, or a new one. Two stores that make the same name
  // at once: one insert waits for the other and then does nothing, and its
  // statement, which cannot see the other's row yet, finds none; the next
  // try does.
  // The space is the lock-name table's own identifier (tableoid), so that
  // the locks of stores in other schemas never meet.
  const std::string name_sql = InSchema(
      "WITH got AS (SELECT lock_id, tableoid FROM {schema}.arpk_lock_keys "
      "  WHERE file_id = $1::integer AND key = $2::double precision), "
      "made AS (INSERT INTO {schema}.arpk_lock_keys (file_id, key) "
      "  SELECT $1::integer, $2::double precision WHERE NOT EXISTS (SELECT 1 FROM got) "
      "  ON CONFLICT (file_id, key) DO NOTHING RETURNING lock_id, tableoid) "
      "SELECT lock_id, tableoid::bigint FROM got "
      "UNION ALL SELECT lock_id, tableoid::bigint FROM made",
      db->schema());
  // A store made before lock names gets the table now.
  status = PrepareMakingTables(*db, "lock_name", name_sql);
  if (status != kStatusOk) return status == kStatusFileNotFound ? kStatusIoError : status;
  for (int attempt = 0; attempt < 3; ++attempt) {
    StoreResult<PgResult> r = db->Run("lock_name", PgParams().Int(file_id).Double(key));
    if (!r.ok()) return r.status();
    if (r->rows() == 1) {
      name = {static_cast<int32_t>(static_cast<uint32_t>(r->Bigint(0, 1))), r->Int(0, 0)};
      if (lock_names.size() >= kMostLockNamesKept) lock_names.clear();
      lock_names.emplace(known, name);
      return kStatusOk;
    }
  }
  return kStatusIoError;
}

StoreStatus SharedStore::Impl::Create(std::span<const uint8_t> definition,
                                      std::span<const uint8_t> key) {
  std::string name;
  FileSpec creation;
  StoreStatus status = ReadSharedCreate(key, definition, name, creation);
  if (status != kStatusOk) return status;
  PgConnection* db = nullptr;
  status = Outside(db);
  if (status != kStatusOk) return status;
  status = PrepareEnterSharedFile(*db);
  if (status != kStatusOk) {
    passing = db->passing();
    return status;
  }
  StoreResult<int32_t> entered = EnterSharedFile(*db, name, creation);
  passing = db->passing();
  if (!entered.ok()) return entered.status();
  made.push_back({name, *entered});
  return kStatusOk;
}

StoreStatus SharedStore::Impl::RemoveCreated(std::span<const uint8_t> key) {
  std::string name;
  StoreStatus status = SharedFileName(key, name);
  if (status != kStatusOk) return status;
  auto it = std::find_if(made.begin(), made.end(), [&](const Made& m) { return m.name == name; });
  if (it == made.end()) return kStatusAccessDenied;
  const int32_t file_id = it->file_id;
  if (handles.Any([&](const SharedFile& f) { return f.file_id() == file_id; }))
    return kStatusFileLocked;
  PgConnection* db = nullptr;
  status = Outside(db);
  if (status == kStatusOk) status = PrepareRemove(*db);
  if (status != kStatusOk) return status;
  // Waits briefly for a transaction that writes into the file, then is
  // refused (a passing condition).
  status = db->Command("BEGIN; SET LOCAL lock_timeout = '2s'");
  bool gone = false;
  if (status == kStatusOk) {
    StoreResult<PgResult> locked = db->Run("lock_file", PgParams().Int(file_id));
    status = locked.status();
    gone = status == kStatusOk && locked->rows() == 0;
  }
  bool holds_records = false;
  if (status == kStatusOk && !gone) {
    StoreResult<PgResult> held = db->Run("has_records", PgParams().Int(file_id));
    status = held.status();
    holds_records = status == kStatusOk && held->rows() == 1 && held->Bool(0, 0);
  }
  if (status == kStatusOk && !gone && !holds_records)
    status = db->Run("remove_file", PgParams().Int(file_id)).status();
  if (status == kStatusOk && !gone && !holds_records) status = db->Command("COMMIT");
  if (status != kStatusOk || gone || holds_records) {
    passing = db->passing();
    db->Rollback();
  }
  if (status != kStatusOk) return status;
  if (holds_records) return kStatusAccessDenied;
  made.erase(it);
  return gone ? kStatusFileNotFound : kStatusOk;
}

StoreStatus SharedStore::Impl::Open(std::span<uint8_t> position_block, std::span<const uint8_t> key,
                                    bool read_only) {
  std::string name;
  StoreStatus status = SharedFileName(key, name);
  if (status != kStatusOk) return status;
  // The control connection when it stands and no handle has it (what a
  // closed handle left on its way there is dropped by the next statement);
  // else a connection of the handle's own. A lost control connection is
  // not made again here: the session's identifier went with it.
  std::shared_ptr<PgConnection> db;
  if (control && control->alive() && !ControlLent()) {
    db = control;
  } else if (status = NewConnection(db); status != kStatusOk) {
    return status;
  }
  StoreResult<std::unique_ptr<SharedFile>> file =
      SharedFile::Open(std::move(db), name, read_only, *this);
  if (!file.ok()) {
    NoteFailure(file.failure());
    return file.status();
  }
  handles.Add(std::move(file).value(), position_block);
  return kStatusOk;
}

SharedStore::SharedStore(std::string conninfo, std::chrono::milliseconds reply_limit,
                         std::string program)
    : impl_(std::make_unique<Impl>(std::move(conninfo), reply_limit, std::move(program))) {}

std::string SharedStore::FailureReason() const { return impl_->fault; }

SharedStore::~SharedStore() = default;

StoreStatus SharedStore::Request(uint16_t operation, std::span<uint8_t> position_block,
                                 std::span<uint8_t> data, uint16_t& data_length,
                                 std::span<uint8_t> key, int8_t key_number) {
  // Never refused: may_refuse is false.
  return *Serve(operation, position_block, data, data_length, key, key_number, false);
}

std::optional<StoreStatus> SharedStore::Serve(uint16_t operation, std::span<uint8_t> position_block,
                                              std::span<uint8_t> data, uint16_t& data_length,
                                              std::span<uint8_t> key, int8_t key_number,
                                              bool may_refuse) {
  const uint16_t stated_length = data_length;
  impl_->passing = false;
  impl_->used_aside = false;
  if (SharedFile* file = impl_->Find(position_block)) file->ForgetFailure();
  static_assert(Store<Impl>);
  StoreStatus status =
      DispatchRequest(*impl_, operation, position_block, data, data_length, key, key_number);
  bool passing = impl_->passing;
  SharedFile* file = impl_->Find(position_block);
  if (file != nullptr && file->failure_passing()) passing = true;
  if (status != kStatusOk) {
    // The reason of a connection lost on the way (or of a failure the
    // server explained), kept for the program's report.
    const PgConnection* outside = impl_->used_aside ? impl_->aside.get() : impl_->control.get();
    if (file != nullptr && !file->fault().empty())
      impl_->fault = file->fault();
    else if (outside != nullptr && !outside->fault().empty())
      impl_->fault = outside->fault();
  }
  // A pending signal is no time to wait: the caller ends the program.
  if (status == kStatusOk || !passing || !may_refuse || PendingSignal() != 0) {
    refused_since_.reset();
    return status;
  }
  const auto now = std::chrono::steady_clock::now();
  if (!refused_since_) refused_since_ = now;
  if (now - *refused_since_ >= kLongestRefusal) {
    refused_since_.reset();
    return status;
  }
  data_length = stated_length;
  return std::nullopt;
}

std::optional<uint16_t> SharedStore::Session() {
  impl_->passing = false;
  StoreStatus status = impl_->OpenSession();
  impl_->session_status = status;
  if (status == kStatusOk) return impl_->process_id;
  if (impl_->passing) return std::nullopt;
  return 0;
}

void SharedStore::Multiplex(FarMemory& memory, Registers& regs) {
  if (regs.ah() != kMultiplexFunction) return;  // not ours
  switch (regs.al()) {
    case kMultiUserProbe:
      regs.set_al(kMultiUserPresent);
      return;
    case kMultiUserFirstRequest: {
      std::optional<uint16_t> id = Session();
      if (!id) {
        regs.set_al(kMultiUserRefused);
        return;
      }
      if (*id == 0) {
        // No server, or one that refuses the role (46 for no right to the
        // schema): the request is taken and fails at once with that
        // status; BX stays 0, so the next request asks for a session again.
        AnswerRecordManagerInterrupt(memory, regs, impl_->session_status);
        regs.bx = 0;
        regs.set_al(kMultiUserTaken);
        return;
      }
      regs.bx = *id;
      break;
    }
    case kMultiUserRequest:
      if (regs.bx == 0 || regs.bx != impl_->process_id) {
        // An identifier this store did not hand out (or one its lost
        // session held): the caller must begin again with AB01h.
        AnswerRecordManagerInterrupt(memory, regs, kStatusInvalidOperation);
        regs.set_al(kMultiUserTaken);
        return;
      }
      break;
    default:
      return;
  }
  auto refusable = [this](uint16_t operation, std::span<uint8_t> position_block,
                          std::span<uint8_t> data, uint16_t& data_length, std::span<uint8_t> key,
                          int8_t key_number) {
    return Serve(operation, position_block, data, data_length, key, key_number, true);
  };
  regs.set_al(ServeRecordManagerInterrupt(RefusableRequests(refusable), memory, regs)
                  ? kMultiUserTaken
                  : kMultiUserRefused);
}

void SharedStore::Install(Interrupts& interrupts) {
  FarMemory& memory = interrupts.memory();
  interrupts.Install(
      kMultiplexVector, [this, &memory](Registers& regs) { Multiplex(memory, regs); },
      FarPointer{0x0010, kEntrySegment});
  interrupts.Install(
      kRecordManagerVector,
      [this, &memory](Registers& regs) { ServeRecordManagerInterrupt(*this, memory, regs); },
      FarPointer{kRecordManagerEntryOffset, kEntrySegment});
}

}  // namespace arpk
