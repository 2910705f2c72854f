/*
 * Starts a throwaway PostgreSQL server for tests and tears it down. start finds the newest
 * installed server programs, picks a free loopback port and makes a temporary folder. It then runs
 * initdb there, spawns postgres with durability settings turned off, and polls until the server
 * answers pings. spawn, run and as_server_user fork and exec the programs, append their output to
 * a log whose tail goes into error messages, and switch to the postgres user under root. shared
 * keeps one server for the whole program, create_database adds a fresh numbered database, and
 * address builds connection URLs.
 */
#include "store/postgres_test_server.hpp"

#include "store/postgres_connection.hpp"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace nox::service::testing {

namespace {

// The newest installed version's programs (/usr/lib/postgresql/<version>/bin).
std::expected<std::filesystem::path, std::string> server_programs() {
    std::filesystem::path best;
    // -1 means nothing has been found yet. Directory names are read as numbers, so 15 and 16 pick
    // 16, and a name without leading digits counts as 0.
    int best_version = -1;
    std::error_code error;
    // With the error_code overload, a missing folder ends the loop without throwing and falls
    // through to the error below.
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
        const int version = std::atoi(entry.path().filename().c_str());
        if (version > best_version && std::filesystem::exists(entry.path() / "bin/postgres")) {
            best_version = version;
            best = entry.path() / "bin";
        }
    }
    if (best_version < 0)
        return std::unexpected("no PostgreSQL server in /usr/lib/postgresql (Debian's postgresql)");
    return best;
}

std::expected<unsigned short, std::string> free_port() {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The address keeps port 0, so bind lets the kernel pick a free port and getsockname reads it
    // back. The socket is closed before the server binds that same port.
    const bool bound = socket >= 0 &&
                       ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (socket >= 0)
        ::close(socket);
    if (!bound)
        return std::unexpected("no free loopback port");
    return ntohs(address.sin_port);
}

bool running_as_root() {
    return ::geteuid() == 0;
}

// The command line of `program`, run as the `postgres` user under root. The server stops
// (fast shutdown) when the thread that started it ends.
std::vector<std::string> as_server_user(std::vector<std::string> command) {
    // Without root the command runs unchanged, and spawn sets the death signal itself.
    if (!running_as_root())
        return command;
    // setpriv switches to the postgres user and group and sets SIGINT as the parent-death signal,
    // then execs the command after --.
    std::vector<std::string> wrapped = {"/usr/bin/setpriv",   "--reuid=postgres",
                                        "--regid=postgres",   "--init-groups",
                                        "--pdeathsig=SIGINT", "--"};
    wrapped.insert(wrapped.end(), command.begin(), command.end());
    return wrapped;
}

// Starts `command` with its output appended to `log`.
std::expected<pid_t, std::string> spawn(const std::vector<std::string>& command,
                                        const std::filesystem::path& log) {
    // The argument pointers are built before fork from strings owned by command, which stays alive
    // through the child's exec.
    std::vector<char*> arguments;
    for (const auto& argument : command)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    // O_CLOEXEC closes this descriptor at exec, but the dup2 copies on stdout and stderr do not
    // carry the flag and stay open for the program.
    const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (output < 0)
        return std::unexpected(fmt::format("cannot write {}", log.string()));
    // Taken before fork so the child can compare getppid against it.
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        // Only async-signal-safe calls until exec.
        if (!running_as_root()) {
            ::prctl(PR_SET_PDEATHSIG, SIGINT);
            // If the parent died between fork and prctl, the death signal would never arrive, so
            // the child quits instead.
            if (::getppid() != parent)
                ::_exit(127);
        }
        ::dup2(output, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
        ::execv(arguments[0], arguments.data());
        ::_exit(127);
    }
    ::close(output);
    // A failed fork is reported only after the log descriptor has been closed.
    if (child < 0)
        return std::unexpected("cannot start a process");
    return child;
}

std::string tail_of(const std::filesystem::path& log) {
    std::ifstream in(log);
    std::string text(std::istreambuf_iterator<char>(in), {});
    // Keeps the last 2000 bytes: a 5000-byte log gives bytes 3000 to 4999.
    return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

std::expected<void, std::string> run(const std::vector<std::string>& command,
                                     const std::filesystem::path& log) {
    auto child = spawn(command, log);
    if (!child)
        return std::unexpected(child.error());
    int status = 0;
    ::waitpid(*child, &status, 0);
    // A non-zero exit or a death by signal counts as failure and is reported with the log tail.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::unexpected(fmt::format("{} failed:\n{}", command.front(), tail_of(log)));
    return {};
}

} // namespace

std::expected<std::unique_ptr<PostgresTestServer>, std::string> PostgresTestServer::start() {
    auto programs = server_programs();
    if (!programs)
        return std::unexpected(programs.error());
    auto port = free_port();
    if (!port)
        return std::unexpected(port.error());
    // Short: the socket's path must fit in 107 bytes.
    std::string pattern = "/tmp/nox-pg-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the real folder name.
    if (!::mkdtemp(pattern.data()))
        return std::unexpected("cannot make a temporary folder");
    // Owned from here on, so every later failure return runs the destructor, which removes the
    // folder.
    std::unique_ptr<PostgresTestServer> server(new PostgresTestServer(pattern, *port));
    if (running_as_root()) {
        const passwd* user = ::getpwnam("postgres");
        if (!user || ::chown(pattern.c_str(), user->pw_uid, user->pw_gid) != 0)
            return std::unexpected("cannot hand the folder to the postgres user");
    }
    const auto log = server->folder_ / "server.log";
    // Trust auth lets tests connect as postgres without a password, and --no-sync skips flushing
    // the new cluster to disk.
    if (auto made = run(as_server_user({(*programs / "initdb").string(), "--pgdata",
                                        (server->folder_ / "data").string(), "--username",
                                        "postgres", "--auth", "trust", "--encoding", "UTF8",
                                        "--locale", "C", "--no-sync", "--no-instructions"}),
                        log);
        !made)
        return std::unexpected(made.error());
    // -k puts the Unix socket in the temporary folder. Turning off fsync, synchronous_commit and
    // full_page_writes trades crash safety for speed.
    auto started =
        spawn(as_server_user({(*programs / "postgres").string(), "-D",
                              (server->folder_ / "data").string(), "-k", server->folder_.string(),
                              "-p", std::to_string(*port), "-c", "listen_addresses=127.0.0.1", "-c",
                              "fsync=off", "-c", "synchronous_commit=off", "-c",
                              "full_page_writes=off", "-c", "shared_buffers=16MB"}),
              log);
    if (!started)
        return std::unexpected(started.error());
    server->server_ = *started;
    const std::string probe = server->address("postgres");
    // Pings every 100 ms and gives up after 600 attempts (about a minute), or as soon as waitpid
    // sees the server gone.
    for (int attempt = 0; PQping(probe.c_str()) != PQPING_OK; ++attempt) {
        int status = 0;
        if (attempt == 600 || ::waitpid(server->server_, &status, WNOHANG) != 0) {
            // Setting server_ to -1 makes the destructor skip kill and waitpid on this pid.
            server->server_ = -1;
            return std::unexpected(fmt::format("PostgreSQL did not start:\n{}", tail_of(log)));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return server;
}

PostgresTestServer& PostgresTestServer::shared() {
    // A function-local static: it starts once even with concurrent callers and is destroyed at
    // program exit, which stops the server.
    static const std::unique_ptr<PostgresTestServer> server = [] {
        auto started = start();
        if (!started) {
            std::fprintf(stderr, "cannot start the test PostgreSQL server: %s\n",
                         started.error().c_str());
            std::abort();
        }
        return std::move(*started);
    }();
    return *server;
}

PostgresTestServer::~PostgresTestServer() {
    // Waits for the server to exit before removing the folder, since the server keeps writing in
    // it until then.
    if (server_ > 0) {
        ::kill(server_, SIGINT); // fast shutdown: clients are cut off
        ::waitpid(server_, nullptr, 0);
    }
    std::error_code ignored;
    // Removal errors are ignored because a destructor cannot report them.
    std::filesystem::remove_all(folder_, ignored);
}

std::expected<std::string, std::string> PostgresTestServer::create_database() {
    // The built-in postgres database is used for CREATE DATABASE because the new database does not
    // exist yet.
    auto admin = PgConnection::open(address("postgres"));
    if (!admin)
        return std::unexpected(admin.error());
    // A name cannot travel as a value; this one is made here from a counter.
    const std::string name = fmt::format("nox_test_{}", ++databases_);
    // Names run nox_test_1, nox_test_2 and so on for the life of this object.
    if (auto created = admin->execute(fmt::format("CREATE DATABASE {}", name)); !created)
        return std::unexpected(created.error());
    return address(name);
}

std::string PostgresTestServer::address(const std::string& database) const {
    return fmt::format("postgresql://postgres@127.0.0.1:{}/{}", port_, database);
}

} // namespace nox::service::testing
