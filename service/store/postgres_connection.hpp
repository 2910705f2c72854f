#pragma once

#include <chrono>
#include <concepts>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <libpq-fe.h>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nox::service {

// True for the addresses that name a PostgreSQL server ("postgresql://…", "postgres://…").
bool is_postgres_address(std::string_view data);

// One value sent beside a statement. Values always travel as text, apart from the SQL, and the
// server converts them to the column's type; an empty optional is NULL.
class PgValue {
  public:
    PgValue(std::nullopt_t) {}
    PgValue(std::string_view text) : text_(std::string(text)) {}
    PgValue(const std::string& text) : text_(text) {}
    PgValue(const char* text) : text_(std::string(text)) {}
    template <std::integral Number>
    requires(!std::same_as<Number, bool>) PgValue(Number number) : text_(std::to_string(number)) {}
    template <std::same_as<bool> Flag> PgValue(Flag flag) : text_(flag ? "true" : "false") {}
    PgValue(double number);
    template <typename T> PgValue(const std::optional<T>& value) {
        if (value)
            text_ = PgValue(*value).text_;
    }

    const char* data() const { return text_ ? text_->c_str() : nullptr; }

  private:
    std::optional<std::string> text_;
};

// The rows of one statement, read as text (the default wire format).
class PgResult {
  public:
    int rows() const { return PQntuples(result_.get()); }
    bool is_null(int row, int column) const { return PQgetisnull(result_.get(), row, column) != 0; }
    std::string_view text(int row, int column) const;
    // 0 for NULL.
    std::int64_t integer(int row, int column) const;
    double real(int row, int column) const;
    bool boolean(int row, int column) const { return text(row, column) == "t"; }
    // Rows an INSERT, UPDATE or DELETE touched.
    std::int64_t affected_rows() const;

  private:
    friend class PgConnection;
    struct Clear {
        void operator()(PGresult* result) const { PQclear(result); }
    };
    explicit PgResult(PGresult* result) : result_(result) {}
    std::unique_ptr<PGresult, Clear> result_;
};

// One connection to the server. Statements carry their values apart from the SQL text
// (`PQexecParams`), so no value ever becomes part of a statement. One thread at a time.
class PgConnection {
  public:
    // `address` is a libpq connection URI or key=value string.
    static std::expected<PgConnection, std::string> open(const std::string& address);

    std::expected<PgResult, std::string> execute(const std::string& sql,
                                                 std::span<const PgValue> values);
    std::expected<PgResult, std::string> execute(const std::string& sql,
                                                 std::initializer_list<PgValue> values = {}) {
        return execute(sql, std::span<const PgValue>(values.begin(), values.size()));
    }

    // The same, for a statement run often: prepared (parsed and planned) once per connection
    // under `name`, then only executed.
    std::expected<PgResult, std::string> execute_prepared(const char* name, const char* sql,
                                                          std::span<const PgValue> values);
    std::expected<PgResult, std::string> execute_prepared(const char* name, const char* sql,
                                                          std::initializer_list<PgValue> values) {
        return execute_prepared(name, sql, std::span<const PgValue>(values.begin(), values.size()));
    }

    // Runs a prepared statement once per list of values, sent all together before any answer
    // is read: one round trip for all of them. Answers the rows of each run in order; any run's
    // failure fails the whole (and, inside a transaction, the transaction).
    std::expected<std::vector<PgResult>, std::string>
    execute_prepared_each(const char* name, const char* sql,
                          std::span<const std::vector<PgValue>> runs);

    // Runs `body(connection)` between BEGIN and COMMIT. An error from the body (an
    // std::expected holding one) or from COMMIT rolls every statement of it back.
    template <typename Body> auto transaction(Body&& body) -> decltype(body(*this)) {
        using Answer = decltype(body(*this));
        if (auto begun = execute("BEGIN"); !begun)
            return Answer(std::unexpect, begun.error());
        auto answer = body(*this);
        if (!answer) {
            (void)execute("ROLLBACK");
            return answer;
        }
        if (auto committed = execute("COMMIT"); !committed) {
            (void)execute("ROLLBACK");
            return Answer(std::unexpect, committed.error());
        }
        return answer;
    }

    // Lost (the server went away), inside a transaction nobody finished or a pipeline whose
    // answers were not all read: not to be reused.
    bool reusable() const;

    // For a connection that LISTENs: the socket to wait on, and the payloads of the
    // notifications that arrived (reads what the socket holds without blocking).
    int socket() const { return PQsocket(connection_.get()); }
    std::expected<std::vector<std::string>, std::string> notifications();

  private:
    struct Finish {
        void operator()(PGconn* connection) const { PQfinish(connection); }
    };
    explicit PgConnection(PGconn* connection) : connection_(connection) {}
    // A statement's answer, or the error it ended with.
    std::expected<PgResult, std::string> checked(PgResult result) const;
    std::string failure() const;
    std::expected<void, std::string> prepare(const char* name, const char* sql, std::size_t values);
    std::expected<void, std::string> send_pipeline(const char* name,
                                                   std::span<const std::vector<PgValue>> runs);
    std::unique_ptr<PGconn, Finish> connection_;
    std::vector<std::string> prepared_; // names of the statements this session has prepared
};

// A few connections shared by the service's threads: a thread borrows one for a statement or a
// transaction and gives it back. Connections open as they are needed, up to `size`; a lost one
// is dropped and replaced by the next borrower.
class PgPool {
  public:
    class Lease {
      public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        PgConnection& operator*() const { return *connection_; }
        PgConnection* operator->() const { return connection_.get(); }

      private:
        friend class PgPool;
        Lease(PgPool& pool, std::unique_ptr<PgConnection> connection)
            : pool_(&pool), connection_(std::move(connection)) {}
        PgPool* pool_;
        std::unique_ptr<PgConnection> connection_;
    };

    // Opens the first connection at once, so that a wrong address fails at start.
    static std::expected<std::shared_ptr<PgPool>, std::string>
    open(std::string address, std::size_t size = 4,
         std::chrono::milliseconds wait = std::chrono::seconds(10));

    // A free connection; waits up to the pool's `wait` while every one is busy.
    std::expected<Lease, std::string> acquire();

    std::expected<PgResult, std::string> execute(const std::string& sql,
                                                 std::initializer_list<PgValue> values = {}) {
        auto lease = acquire();
        if (!lease)
            return std::unexpected(lease.error());
        return (*lease)->execute(sql, values);
    }

    template <typename Body>
    auto transaction(Body&& body) -> decltype(body(std::declval<PgConnection&>())) {
        using Answer = decltype(body(std::declval<PgConnection&>()));
        auto lease = acquire();
        if (!lease)
            return Answer(std::unexpect, lease.error());
        return (*lease)->transaction(std::forward<Body>(body));
    }

    // Creates or brings up to date the tables of one store. `statements` must be safe to run
    // again (IF NOT EXISTS); they run in one transaction holding an advisory lock, so that
    // instances starting together neither race on the catalogue nor see half a schema.
    std::expected<void, std::string> apply_schema(std::span<const char* const> statements);

    PgPool(std::string address, std::size_t size, std::chrono::milliseconds wait)
        : address_(std::move(address)), size_(size), wait_(wait) {}

  private:
    void give_back(std::unique_ptr<PgConnection> connection);

    const std::string address_;
    const std::size_t size_;
    const std::chrono::milliseconds wait_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<PgConnection>> idle_;
    std::size_t open_ = 0; // idle and lent
};

} // namespace nox::service
