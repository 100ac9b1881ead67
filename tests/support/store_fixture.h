// A record store over a fresh temporary folder, with records of the article
// file's shape (111 bytes, the IEEE double key at offset 4) and one-line
// helpers for the requests tests send. BackendTest runs a test against both
// stores: the local one, and the shared one on the PostgreSQL server that
// ARPK_TEST_PG names (skipped when there is none), each test in a fresh
// schema of its own.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "record_manager/block_layout.h"
#include "record_manager/store_status.h"
#include "sqlite_store/record_store.h"
#include "support/temp_dir.h"
#include "support/test_database.h"

namespace arpk::testing {

constexpr uint16_t kRecordLength = 111;
constexpr size_t kKeyOffset = 4;
using Record = std::array<uint8_t, kRecordLength>;

// The article file's creation buffer.
inline std::array<uint8_t, 400> ArticleDefinition() {
  std::array<uint8_t, 400> d{};
  auto word = [&](size_t at, uint16_t v) {
    d[at] = static_cast<uint8_t>(v);
    d[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  word(0, kRecordLength);
  word(2, 1024);
  word(4, 1);
  word(16, 5);
  word(18, 8);
  word(20, 0x0100);
  d[26] = 2;
  return d;
}

// A record with `key` at offset 4 and `tag` in its first and last bytes.
inline Record MakeRecord(double key, uint8_t tag = 0) {
  Record r{};
  std::memcpy(r.data() + kKeyOffset, &key, sizeof key);
  r[0] = tag;
  r[kRecordLength - 1] = tag;
  return r;
}

inline double KeyOf(const Record& r) {
  double key;
  std::memcpy(&key, r.data() + kKeyOffset, sizeof key);
  return key;
}

// A zero-filled 30-byte file-name buffer.
inline std::array<uint8_t, 30> FileName(const std::string& name) {
  std::array<uint8_t, 30> buffer{};
  std::memcpy(buffer.data(), name.data(), std::min(name.size(), buffer.size()));
  return buffer;
}

struct Read {
  StoreStatus status;
  Record record;
  double key;  // from the key buffer
  uint16_t length;
};

enum class Backend { kLocal, kShared };

class StoreTest : public ::testing::Test {
 protected:
  StoreTest() : StoreTest(Backend::kLocal) {}
  explicit StoreTest(Backend backend) : backend_(backend), owned_(MakeStore()), store_(*owned_) {}
  ~StoreTest() override { owned_.reset(); }  // before the schema goes

  // Skips a shared-store test when no server is configured; fixtures with
  // a SetUp of their own call it first and return when IsSkipped().
  void SetUp() override {
    if (backend_ == Backend::kShared && !database_.available())
      GTEST_SKIP() << "no PostgreSQL server: set ARPK_TEST_PG (scripts/test starts one)";
  }

  // Another store of the same kind on the same files: another program, on
  // a connection of its own for the shared store.
  std::unique_ptr<RecordRequests> MakeStore() {
    if (backend_ == Backend::kShared && database_.available()) return database_.MakeStore();
    return std::make_unique<RecordStore>(dir_.path());
  }
  bool shared() const { return backend_ == Backend::kShared; }

  StoreStatus Create(const std::string& name,
                     std::array<uint8_t, 400> definition = ArticleDefinition(),
                     RecordRequests* store = nullptr) {
    PositionBlock block{};
    auto key = FileName(name);
    uint16_t length = 400;
    return (store ? *store : store_).Request(kOpCreate, block, definition, length, key, 0);
  }

  StoreStatus Open(PositionBlock& block, const std::string& name, int8_t mode = 0,
                   RecordRequests* store = nullptr) {
    auto key = FileName(name);
    uint16_t length = 0;
    return (store ? *store : store_).Request(kOpOpen, block, {}, length, key, mode);
  }

  // Creates `name` and opens it for writing through `block`.
  void CreateAndOpen(PositionBlock& block, const std::string& name = "FILE.XTR") {
    ASSERT_EQ(Create(name), kStatusOk);
    ASSERT_EQ(Open(block, name), kStatusOk);
  }

  // A request that takes no data and no key.
  StoreStatus Simple(uint16_t op, PositionBlock& block, int8_t key_number = 0,
                     RecordRequests* store = nullptr) {
    uint16_t length = 0;
    std::array<uint8_t, 8> key{};
    return (store ? *store : store_).Request(op, block, {}, length, key, key_number);
  }

  StoreStatus Write(uint16_t op, PositionBlock& block, Record record,
                    RecordRequests* store = nullptr) {
    uint16_t length = kRecordLength;
    std::array<uint8_t, 8> key{};
    return (store ? *store : store_).Request(op, block, record, length, key, 0);
  }

  StoreStatus Insert(PositionBlock& block, double key, uint8_t tag = 0) {
    return Write(kOpInsert, block, MakeRecord(key, tag));
  }

  // A get; `key` is the key sought by Get Equal and Get Less Than.
  Read Get(uint16_t op, PositionBlock& block, double key = 0, RecordRequests* store = nullptr,
           int8_t key_number = 0) {
    Read r{};
    r.length = kRecordLength;
    std::array<uint8_t, 8> key_buffer;
    std::memcpy(key_buffer.data(), &key, 8);
    r.status =
        (store ? *store : store_).Request(op, block, r.record, r.length, key_buffer, key_number);
    std::memcpy(&r.key, key_buffer.data(), 8);
    return r;
  }

  // The keys of all records, by Get First and Get Next.
  std::vector<double> Keys(PositionBlock& block) {
    std::vector<double> keys;
    for (Read r = Get(kOpGetFirst, block); r.status == kStatusOk; r = Get(kOpGetNext, block))
      keys.push_back(r.key);
    return keys;
  }

  TempDir dir_;
  const Backend backend_;
  TestDatabase database_;
  std::unique_ptr<RecordRequests> owned_;
  RecordRequests& store_;
};

// A store test run once per backend (INSTANTIATE_BACKENDS).
class BackendTest : public StoreTest, public ::testing::WithParamInterface<Backend> {
 protected:
  BackendTest() : StoreTest(GetParam()) {}
};

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::kLocal ? "Local" : "Shared";
}

#define INSTANTIATE_BACKENDS(fixture)                                                         \
  INSTANTIATE_TEST_SUITE_P(                                                                   \
      Backends, fixture,                                                                      \
      ::testing::Values(::arpk::testing::Backend::kLocal, ::arpk::testing::Backend::kShared), \
      ::arpk::testing::BackendName)

// Runs `child` in a forked process and returns its exit code. The child
// builds its own store: nothing of SQLite crosses the fork.
template <typename F>
int RunInChild(F child) {
  pid_t pid = fork();
  if (pid == 0) _exit(child());
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

}  // namespace arpk::testing

namespace arpk::testing {

// A forked process that talks with the test over two pipes, one integer at
// a time. Fork it while the test has no file open: SQLite's state must not
// cross the fork.
class ChildProcess {
 public:
  template <typename F>
  explicit ChildProcess(F body) {
    int to_child[2], to_parent[2];
    EXPECT_EQ(pipe(to_child), 0);
    EXPECT_EQ(pipe(to_parent), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(to_child[1]);
      close(to_parent[0]);
      in_ = to_child[0];
      out_ = to_parent[1];
      _exit(body(*this));
    }
    close(to_child[0]);
    close(to_parent[1]);
    in_ = to_parent[0];
    out_ = to_child[1];
  }
  ~ChildProcess() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      Wait();
    }
    close(in_);
    close(out_);
  }

  void Send(int value) { EXPECT_EQ(write(out_, &value, sizeof value), ssize_t{sizeof value}); }
  // The next value from the other side; -1 when it has gone.
  int Receive() {
    int value = -1;
    return read(in_, &value, sizeof value) == ssize_t{sizeof value} ? value : -1;
  }
  void Kill() { kill(pid_, SIGKILL); }
  // The child's exit code; -1 when a signal ended it.
  int Wait() {
    int wstatus = 0;
    waitpid(pid_, &wstatus, 0);
    waited_ = true;
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  }

 private:
  pid_t pid_ = -1;
  bool waited_ = false;
  int in_ = -1, out_ = -1;
};

}  // namespace arpk::testing
