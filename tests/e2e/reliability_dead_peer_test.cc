// A workstation whose network link goes down: the server notices the dead
// peer on its own and ends its session within the limit the README states,
// so that the record locks it held go. The server runs in a network
// namespace of the test's own and the workstation's connection in another,
// joined by a virtual link the test takes down. Needs root and `ip netns`;
// skips, saying why, where the machine allows neither.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "e2e/command_run.h"
#include "e2e/postgres_cluster.h"
#include "postgres_store/pg_connection.h"

namespace arpk {
namespace {

using std::chrono::seconds;
using std::chrono::steady_clock;

// Two network namespaces, a server's and a workstation's, joined by a
// virtual link on 10.219.N.0/30; removed again, with the link.
class LinkedNamespaces {
 public:
  LinkedNamespaces() {
    const std::string id = std::to_string(getpid());
    server_ = "arpk-srv-" + id;
    client_ = "arpk-cli-" + id;
    subnet_ = "10.219." + std::to_string(getpid() % 250) + ".";
    const std::string ends[2] = {"as" + id.substr(0, 12), "ac" + id.substr(0, 12)};
    client_end_ = ends[1];
    const std::vector<std::vector<std::string>> steps = {
        {"ip", "netns", "add", server_},
        {"ip", "netns", "add", client_},
        {"ip", "-n", server_, "link", "add", ends[0], "type", "veth", "peer", "name", ends[1],
         "netns", client_},
        {"ip", "-n", server_, "addr", "add", subnet_ + "1/30", "dev", ends[0]},
        {"ip", "-n", client_, "addr", "add", subnet_ + "2/30", "dev", ends[1]},
        {"ip", "-n", server_, "link", "set", ends[0], "up"},
        {"ip", "-n", client_, "link", "set", ends[1], "up"},
    };
    for (const auto& step : steps) {
      testing::CommandResult r = testing::RunCommand(step, "/tmp");
      if (r.status != testing::ExitStatus::Code(0)) {
        error_ = step[0] + " " + step[1] + " " + step[2] + " " + step[3] + ": " + Describe(r);
        return;
      }
    }
  }
  ~LinkedNamespaces() {
    testing::RunCommand({"ip", "netns", "del", client_}, "/tmp");
    testing::RunCommand({"ip", "netns", "del", server_}, "/tmp");
  }
  // Empty when both stand and are joined.
  const std::string& error() const { return error_; }
  const std::string& server() const { return server_; }
  std::string server_address() const { return subnet_ + "1"; }
  // Runs `work` on a thread inside the workstation's namespace: the
  // sockets it makes are that namespace's.
  bool InClient(const std::function<void()>& work) const {
    bool joined = false;
    std::thread t([&] {
      int fd = open(("/run/netns/" + client_).c_str(), O_RDONLY | O_CLOEXEC);
      joined = fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
      if (fd >= 0) close(fd);
      if (joined) work();
    });
    t.join();
    return joined;
  }
  bool TakeClientLinkDown() const {
    return testing::RunCommand({"ip", "-n", client_, "link", "set", client_end_, "down"}, "/tmp")
               .status == testing::ExitStatus::Code(0);
  }

 private:
  std::string server_, client_, client_end_, subnet_, error_;
};

// Whether the server still has a session with process `pid`.
bool HasSession(const std::string& conninfo, int pid) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  PGresult* r =
      PQexec(c, ("SELECT 1 FROM pg_stat_activity WHERE pid = " + std::to_string(pid)).c_str());
  const bool has = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1;
  PQclear(r);
  PQfinish(c);
  return has;
}

TEST(ReliabilityDeadPeerTest, AWorkstationWhoseLinkDropsLosesItsSessionAndLocksWithinTheLimit) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, for network namespaces of its own";
  LinkedNamespaces ns;
  if (!ns.error().empty())
    GTEST_SKIP() << "this machine allows no network namespace of the test's own: " << ns.error();
  std::string error;
  std::unique_ptr<testing::PostgresCluster> cluster =
      testing::PostgresCluster::Start(error, ns.server(), ns.server_address());
  if (!cluster) GTEST_SKIP() << error;
  ASSERT_TRUE(LoadLibPq().ok());

  // The workstation connects over the link and takes a record lock (a
  // session advisory lock, held outside any transaction).
  std::unique_ptr<PgConnection> db;
  const std::string tcp = "host=" + ns.server_address() + " user=arpk dbname=postgres";
  StoreResult<std::unique_ptr<PgConnection>> connected = kStatusIoError;
  ASSERT_TRUE(ns.InClient(
      [&] { connected = PgConnection::Connect(tcp, "arpk01", std::chrono::seconds(10)); }));
  ASSERT_EQ(connected.status(), kStatusOk) << connected.failure().why;
  db = std::move(connected).value();
  ASSERT_EQ(db->Command("SELECT pg_advisory_lock(4711)"), kStatusOk) << db->fault();
  const int pid = db->backend_pid();
  ASSERT_TRUE(HasSession(cluster->conninfo(), pid));

  ASSERT_TRUE(ns.TakeClientLinkDown());
  const auto dropped = steady_clock::now();
  // The README's limit: 25 s at most (keepalives after 10 s, the
  // connection given up 15 s after the last word); a little over it for a
  // loaded machine.
  const auto limit = seconds(35);
  while (HasSession(cluster->conninfo(), pid) && steady_clock::now() - dropped < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  const auto took = steady_clock::now() - dropped;
  EXPECT_LT(took, limit) << "the server kept the session of a workstation that has gone";

  // The lock is another workstation's to take.
  PGconn* other = PQconnectdb(cluster->conninfo().c_str());
  PGresult* r = PQexec(other, "SELECT pg_try_advisory_lock(4711)");
  ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQerrorMessage(other);
  EXPECT_STREQ(PQgetvalue(r, 0, 0), "t");
  PQclear(r);
  PQfinish(other);
}

}  // namespace
}  // namespace arpk
