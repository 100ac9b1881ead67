// arpk01 on a shared store that stops answering: a listener that accepts
// connections and never says a word, and the test server's backends
// stopped (SIGSTOP) in the middle of a walk. SIGTERM ends the program
// within a second with 143 and the terminal restored; without a signal the
// round trip (or the connect) gives up within its limit and the program
// ends with status 2 and the reason on standard error.
// Skipped without a PostgreSQL server (ARPK_TEST_PG unset).
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e/article_fixtures.h"
#include "e2e/command_run.h"
#include "e2e/reliability_fixture.h"
#include "e2e/screen_rows.h"
#include "e2e/terminal_session.h"
#include "store_loader/record_manager_loader.h"
#include "support/temp_dir.h"
#include "support/test_database.h"

namespace arpk::testing {
namespace {

using Clock = std::chrono::steady_clock;

// A socket where libpq looks for a server in `dir` that takes every
// connection and then neither reads nor answers.
class SilentListener {
 public:
  explicit SilentListener(const std::string& dir) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = dir + "/.s.PGSQL.5432";
    if (fd_ < 0 || path.size() >= sizeof address.sun_path) return;
    path.copy(address.sun_path, path.size());
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd_, 8) != 0)
      return;
    listening_ = true;
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 50) == 1) {
          int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
          if (c >= 0) accepted_.push_back(c), ++count_;
        }
      }
    });
  }
  ~SilentListener() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int c : accepted_) close(c);
    if (fd_ >= 0) close(fd_);
  }
  bool listening() const { return listening_; }
  int accepted() const { return count_; }

 private:
  int fd_ = -1;
  bool listening_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> count_{0};
  std::vector<int> accepted_;  // the accepting thread's alone until it is joined
  std::thread thread_;
};

// Stops every backend serving the test's schema but the one asking; they
// go on again when the object goes, so the schema can be dropped.
class StoppedBackends {
 public:
  explicit StoppedBackends(const std::string& conninfo) {
    PGconn* c = PQconnectdb(conninfo.c_str());
    if (PQstatus(c) == CONNECTION_OK) {
      PGresult* r = PQexec(c,
                           "SELECT pid FROM pg_stat_activity WHERE pid <> pg_backend_pid() AND "
                           "application_name = current_setting('application_name')");
      for (int i = 0; i < PQntuples(r); ++i) pids_.push_back(std::stoi(PQgetvalue(r, i, 0)));
      PQclear(r);
    }
    PQfinish(c);
    for (int pid : pids_) kill(pid, SIGSTOP);
  }
  ~StoppedBackends() {
    for (int pid : pids_) kill(pid, SIGCONT);
  }
  size_t count() const { return pids_.size(); }

 private:
  std::vector<int> pids_;
};

// The limits the tests set: connect_timeout and ARPK_SHARED_TIMEOUT.
constexpr int kLimitSeconds = 2;
// What a test allows beyond a limit before it calls the program stuck.
constexpr Duration kSlack{1'500};

// How the program ends once it hangs on the server: SIGTERM within a
// second, or the failure `screen_text` on row 22 within the limit, then
// exit 2 with `reason` on standard error after it.
void ExpectTheWaitEnds(TerminalSession& term, bool signal, const std::string& screen_text,
                       const std::string& reason) {
  if (signal) {
    term.SendSignal(SIGTERM);
    std::optional<ExitStatus> exit = term.WaitExit(std::chrono::seconds(1));
    ASSERT_TRUE(exit) << "still running a second after SIGTERM";
    EXPECT_EQ(*exit, ExitStatus::Code(128 + SIGTERM)) << term.Stderr();
    EXPECT_FALSE(term.AltScreen());
    EXPECT_TRUE(term.CursorVisible());
    EXPECT_EQ(term.Stderr(), "");
    return;
  }
  const auto start = Clock::now();
  ASSERT_TRUE(term.WaitUntil([&] { return term.RowText(22).starts_with(screen_text); },
                             std::chrono::seconds(kLimitSeconds) + kSlack))
      << term.ScreenText();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(kLimitSeconds) + kSlack);
  term.SendText(" ");
  EXPECT_EQ(term.WaitExit(), ExitStatus::Code(2)) << term.ScreenText();
  EXPECT_EQ(term.Stderr(), screen_text + ": shared:DATA\\D36_AART.XTR: I/O error\n" +
                               "arpk01: shared store: " + reason + "\n");
}

TEST(Arpk01SharedWaitTest, AServerThatAcceptsAndNeverAnswersHoldsTheConnectNoLongerThanItsLimit) {
  for (bool signal : {true, false}) {
    SCOPED_TRACE(signal ? "SIGTERM while connecting" : "no signal");
    TempDir socket_dir, dir;
    SilentListener listener(socket_dir.path());
    ASSERT_TRUE(listener.listening());
    const std::map<std::string, std::string> env = {
        {kSharedStoreVariable, "host=" + socket_dir.path() + " user=arpk dbname=postgres " +
                                   "connect_timeout=" + std::to_string(kLimitSeconds)}};
    std::string error;
    auto term = StartArpk01(dir.path(), error, env);
    ASSERT_TRUE(term) << error;
    ASSERT_TRUE(term->WaitUntil([&] { return listener.accepted() > 0; })) << term->ScreenText();
    term->Pump(Duration{300});  // inside the connect's wait
    ExpectTheWaitEnds(*term, signal, "Error opening D36 file. Status = 2",
                      "no answer from the server within 2 s (connect_timeout)");
  }
}

TEST(Arpk01SharedWaitTest, ABackendStoppedInTheMiddleOfTheWalkHoldsTheRequestNoLongerThanItsLimit) {
  if (!HaveTestServer()) GTEST_SKIP() << kNoTestServer;
  for (bool signal : {true, false}) {
    SCOPED_TRACE(signal ? "SIGTERM in the walk" : "no signal");
    TestDatabase db;
    ASSERT_TRUE(db.available());
    const std::map<std::string, std::string> env = {
        {kSharedStoreVariable, db.conninfo()},
        {kSharedTimeoutVariable, std::to_string(kLimitSeconds)}};
    // More records than the walk reads while its batches are fetched ahead.
    constexpr int kRecords = 30'000;
    std::string csv = "article_number,pack,mark\n";
    for (int i = 1; i <= kRecords; ++i) csv += std::to_string(i) + ",J,J\n";
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir.Sub("in.csv"), csv));
    CommandResult import =
        RunCommand({kArtfile, "import", dir.Sub("in.csv")}, dir.path(), env, Duration{120'000});
    ASSERT_EQ(import.status, ExitStatus::Code(0)) << Describe(import);

    std::string error;
    auto term = StartArpk01(dir.path(), error, env);
    ASSERT_TRUE(term) << error;
    // The walk takes a few milliseconds: run it in slices until it stands in
    // its first half, so that the batches it still needs outnumber the two
    // it may hold, and stop the server's side of it there.
    ASSERT_TRUE(RunSlowlyUntil(*term, [&] {
      int total = Figure(*term, 20);
      return total > 0 && total < kRecords / 2;
    })) << term->ScreenText();
    StoppedBackends stopped(db.conninfo());
    ASSERT_GT(stopped.count(), 0u);
    Resume(*term);
    // Stuck: the counter stands still while the program waits on the server.
    int last = -1;
    auto changed = Clock::now();
    ASSERT_TRUE(term->WaitUntil([&] {
      int now = Figure(*term, 20);
      if (now != last) last = now, changed = Clock::now();
      return Clock::now() - changed > Duration{400};
    })) << term->ScreenText();
    EXPECT_LT(last, kRecords) << "the walk finished before the server stopped";
    ExpectTheWaitEnds(*term, signal, "Error reading D36 file. Status = 2",
                      "no answer from the server within 2 s");
  }
}

}  // namespace
}  // namespace arpk::testing
