// A PostgreSQL cluster of a test's own, for a test that stops the server
// (the cluster of ARPK_TEST_PG serves tests running side by side and must
// stay up): started, stopped and removed by scripts/test-postgres-cluster,
// which runs the server as the unprivileged user arpktest on a socket in a
// fresh temporary folder.
#pragma once

#include <memory>
#include <string>

namespace arpk::testing {

class PostgresCluster {
 public:
  // Starts one; null with `error` set when it could not be started. With
  // `netns`, inside that network namespace, listening on TCP at `address`
  // too.
  static std::unique_ptr<PostgresCluster> Start(std::string& error, const std::string& netns = "",
                                                const std::string& address = "");
  // Stops the server, if it runs, and removes the cluster's folder.
  ~PostgresCluster();
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  // The libpq connection string of its database.
  std::string conninfo() const { return "host=" + folder_ + " user=arpk dbname=postgres"; }
  // Stops the server at once, as a crash would: its connections end
  // without a word. "" or what went wrong.
  std::string Stop();

 private:
  explicit PostgresCluster(std::string folder) : folder_(std::move(folder)) {}
  std::string folder_;
};

}  // namespace arpk::testing
