#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>

namespace nox::service::testing {

// A private PostgreSQL server for tests, from Debian's `postgresql` package: a fresh cluster in
// a temporary folder (its Unix socket there too) listening on a free loopback port, stopped
// and removed with this object. PostgreSQL refuses to run as root, so under root the cluster
// belongs to the `postgres` system user. The server ends with the thread that started it,
// should the test program die without cleaning up.
class PostgresTestServer {
  public:
    static std::expected<std::unique_ptr<PostgresTestServer>, std::string> start();
    // The one server of this test program, started on first use and stopped at its exit.
    // Aborts the test program when no server can start.
    static PostgresTestServer& shared();

    ~PostgresTestServer();
    PostgresTestServer(const PostgresTestServer&) = delete;
    PostgresTestServer& operator=(const PostgresTestServer&) = delete;

    // Creates an empty database of its own and answers its address ("postgresql://…").
    std::expected<std::string, std::string> create_database();
    std::string address(const std::string& database) const;
    unsigned short port() const { return port_; }

  private:
    PostgresTestServer(std::filesystem::path folder, unsigned short port)
        : folder_(std::move(folder)), port_(port) {}
    std::expected<void, std::string> launch();

    std::filesystem::path folder_;
    unsigned short port_;
    pid_t server_ = -1;
    int databases_ = 0;
};

} // namespace nox::service::testing
