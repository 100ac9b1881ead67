// A test's own PostgreSQL cluster through scripts/test-postgres-cluster; see
// postgres_cluster.h.
#include "e2e/postgres_cluster.h"

#include "e2e/command_run.h"

namespace arpk::testing {
namespace {

constexpr char kClusterScript[] = ARPK_SOURCE_DIR "/scripts/test-postgres-cluster";
// initdb and the server's start take a second or two.
constexpr Duration kClusterTimeout{60'000};

}  // namespace

std::unique_ptr<PostgresCluster> PostgresCluster::Start(std::string& error,
                                                        const std::string& netns,
                                                        const std::string& address) {
  std::vector<std::string> argv = {kClusterScript, "start"};
  // The address reaches the script as an environment variable set by env inside the namespace;
  // without netns the address is ignored.
  if (!netns.empty())
    argv = {"ip",           "netns", "exec", netns, "env", "ARPK_PG_LISTEN=" + address,
            kClusterScript, "start"};
  CommandResult r = RunCommand(argv, "/tmp", {}, kClusterTimeout);
  // The script's output, less its trailing newlines, is the cluster's folder: "/tmp/x\n" gives
  // "/tmp/x". It is later the argument of stop and remove and the host in conninfo.
  std::string folder = r.out;
  while (!folder.empty() && folder.back() == '\n') folder.pop_back();
  // A timeout leaves the status empty, which compares unequal to code 0 and so counts as a
  // failure. A newline still inside means more than one line was printed.
  if (r.status != ExitStatus::Code(0) || folder.empty() || folder.find('\n') != std::string::npos) {
    error = "cannot start a PostgreSQL cluster: " + Describe(r);
    if (!folder.empty() && r.status == ExitStatus::Code(0))
      RunCommand({kClusterScript, "remove", folder}, "/tmp", {}, kClusterTimeout);
    return nullptr;
  }
  // The constructor is private, so make_unique could not call it.
  return std::unique_ptr<PostgresCluster>(new PostgresCluster(folder));
}

PostgresCluster::~PostgresCluster() {
  // Runs after Stop as well, which leaves the folder in place; a failure here goes unreported.
  RunCommand({kClusterScript, "remove", folder_}, "/tmp", {}, kClusterTimeout);
}

std::string PostgresCluster::Stop() {
  CommandResult r = RunCommand({kClusterScript, "stop", folder_}, "/tmp", {}, kClusterTimeout);
  if (r.status != ExitStatus::Code(0)) return "cannot stop the server: " + Describe(r);
  return "";
}

}  // namespace arpk::testing
