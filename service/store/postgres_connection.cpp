/*
 * Wraps libpq. `PgValue` turns C++ values into text parameters, `PgConnection` sends each
 * statement with its parameters kept apart from the SQL and turns every answer into a `PgResult`
 * or an error string through `checked`, and `PgPool` lends connections to threads. A `Lease`
 * returns its connection when destroyed, through `give_back`. `give_back` keeps a connection only
 * if it is `reusable`; otherwise it closes it and frees the slot, so a later `acquire` opens a new
 * one. `apply_schema` runs one store's statements in a transaction that holds an advisory lock
 * shared across the database.
 */
#include "store/postgres_connection.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <fmt/format.h>

namespace nox::service {

namespace {

// Serialises schema changes of every store and instance on one database.
constexpr std::int64_t schema_lock_key = 0x4e4f58'5343484d; // "NOXSCHM"

// libpq messages end in a newline; "no table\n" becomes "no table".
std::string without_trailing_newline(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Pointers into the values' own strings, valid only while `values` lives; a NULL value contributes
// a null pointer, and the vector's size is the parameter count.
std::vector<const char*> value_texts(std::span<const PgValue> values) {
    std::vector<const char*> texts;
    texts.reserve(values.size());
    for (const auto& value : values)
        texts.push_back(value.data());
    return texts;
}

} // namespace

bool is_postgres_address(std::string_view data) {
    return data.starts_with("postgresql://") || data.starts_with("postgres://");
}

// fmt's default "{}" writes the shortest text that reads back to the same double.
PgValue::PgValue(double number) : text_(fmt::format("{}", number)) {}

// A view into the result's memory, valid only while this `PgResult` lives; a NULL field is an
// empty view.
std::string_view PgResult::text(int row, int column) const {
    return {PQgetvalue(result_.get(), row, column),
            static_cast<std::size_t>(PQgetlength(result_.get(), row, column))};
}

// `from_chars` leaves 0 when the text is empty or not a number, and stops at the first non-digit.
std::int64_t PgResult::integer(int row, int column) const {
    const auto value = text(row, column);
    std::int64_t number = 0;
    std::from_chars(value.data(), value.data() + value.size(), number);
    return number;
}

double PgResult::real(int row, int column) const {
    const auto value = text(row, column);
    double number = 0;
    std::from_chars(value.data(), value.data() + value.size(), number);
    return number;
}

// `PQcmdTuples` gives an empty string for commands that report no row count, which parses to 0.
std::int64_t PgResult::affected_rows() const {
    const std::string_view count = PQcmdTuples(result_.get());
    std::int64_t number = 0;
    std::from_chars(count.data(), count.data() + count.size(), number);
    return number;
}

std::expected<PgConnection, std::string> PgConnection::open(const std::string& address) {
    // The address comes last so that its own settings win over these defaults.
    const std::array<const char*, 4> keys = {"connect_timeout", "application_name", "dbname",
                                             nullptr};
    const std::array<const char*, 4> values = {"10", "nox-service", address.c_str(), nullptr};
    // The object is built even when connecting fails, so that its deleter finishes the `PGconn` on
    // every return path.
    PgConnection connection(PQconnectdbParams(keys.data(), values.data(), 1));
    if (!connection.connection_)
        return std::unexpected("cannot connect to PostgreSQL: out of memory");
    if (PQstatus(connection.connection_.get()) != CONNECTION_OK)
        return std::unexpected(
            fmt::format("cannot connect to PostgreSQL: {}",
                        without_trailing_newline(PQerrorMessage(connection.connection_.get()))));
    // Notices (such as "relation already exists, skipping") are not the service's output.
    PQsetNoticeProcessor(
        connection.connection_.get(), [](void*, const char*) {}, nullptr);
    return connection;
}

// No parameter types are given, so the server infers them from the statement; parameters and
// results both use the text format.
std::expected<PgResult, std::string> PgConnection::execute(const std::string& sql,
                                                           std::span<const PgValue> values) {
    const auto texts = value_texts(values);
    return checked(
        PgResult(PQexecParams(connection_.get(), sql.c_str(), static_cast<int>(texts.size()),
                              nullptr, texts.data(), nullptr, nullptr, 0)));
}

// The check is by name only, so a name must always go with the same SQL. A name is recorded only
// after a successful prepare, so a failed one is tried again on the next call.
std::expected<void, std::string> PgConnection::prepare(const char* name, const char* sql,
                                                       std::size_t values) {
    // Prepared statements belong to the session and outlive a transaction rolled back.
    if (std::ranges::find(prepared_, name) != prepared_.end())
        return {};
    auto prepared = checked(
        PgResult(PQprepare(connection_.get(), name, sql, static_cast<int>(values), nullptr)));
    if (!prepared)
        return std::unexpected(prepared.error());
    prepared_.emplace_back(name);
    return {};
}

std::expected<PgResult, std::string>
PgConnection::execute_prepared(const char* name, const char* sql, std::span<const PgValue> values) {
    if (auto prepared = prepare(name, sql, values.size()); !prepared)
        return std::unexpected(prepared.error());
    const auto texts = value_texts(values);
    return checked(PgResult(PQexecPrepared(connection_.get(), name, static_cast<int>(texts.size()),
                                           texts.data(), nullptr, nullptr, 0)));
}

// An empty `runs` returns an empty vector without touching the connection. The statement is
// prepared with the parameter count of the first run.
std::expected<std::vector<PgResult>, std::string>
PgConnection::execute_prepared_each(const char* name, const char* sql,
                                    std::span<const std::vector<PgValue>> runs) {
    std::vector<PgResult> results;
    if (runs.empty())
        return results;
    if (auto prepared = prepare(name, sql, runs.front().size()); !prepared)
        return std::unexpected(prepared.error());
    PGconn* connection = connection_.get();
    if (PQenterPipelineMode(connection) != 1)
        return std::unexpected(failure());
    // Sending failed part way: the connection stays in pipeline mode and is not reused.
    if (auto sent = send_pipeline(name, runs); !sent)
        return std::unexpected(sent.error());
    // Every answer is read, whatever failed, so that the connection leaves pipeline mode: each
    // run's answer (after a failure, "aborted") and a null result, then the pipeline's end.
    std::optional<std::string> failed;
    for (std::size_t run = 0; run < runs.size(); ++run) {
        // Each run's answer is followed by a null result that ends it, read as `end`.
        PgResult result(PQgetResult(connection));
        // No result at all means the connection is gone. The loop stops with answers still unread,
        // so the pipeline stays on and `reusable` later rejects the connection.
        if (!result.result_) {
            failed = failure(); // the connection was lost
            break;
        }
        const PgResult end(PQgetResult(connection));
        // After the first failure, later runs come back aborted and are only drained; the first
        // error is the one kept.
        if (failed || PQresultStatus(result.result_.get()) == PGRES_PIPELINE_ABORTED)
            continue;
        if (auto answered = checked(std::move(result)); answered)
            results.push_back(std::move(*answered));
        else
            failed = answered.error();
    }
    // The sync's own result must be read before `PQexitPipelineMode` can leave pipeline mode.
    const PgResult synced(PQgetResult(connection));
    PQexitPipelineMode(connection);
    if (failed)
        return std::unexpected(*failed);
    return results;
}

// All sent before any answer is read: while a send waits on a full socket, libpq takes in the
// answers already coming back, so neither side is left waiting on the other.
std::expected<void, std::string>
PgConnection::send_pipeline(const char* name, std::span<const std::vector<PgValue>> runs) {
    PGconn* connection = connection_.get();
    for (const auto& values : runs) {
        const auto texts = value_texts(values);
        if (PQsendQueryPrepared(connection, name, static_cast<int>(texts.size()), texts.data(),
                                nullptr, nullptr, 0) != 1)
            return std::unexpected(failure());
    }
    // Marks the end of the batch; answers become readable only up to a sync.
    if (PQpipelineSync(connection) != 1) // also sends what is buffered
        return std::unexpected(failure());
    return {};
}

// The connection-level message, used when libpq gave no result to read an error from.
std::string PgConnection::failure() const {
    return fmt::format("PostgreSQL: {}",
                       without_trailing_newline(PQerrorMessage(connection_.get())));
}

// A null result also reaches the error path, taking its message from the connection.
std::expected<PgResult, std::string> PgConnection::checked(PgResult result) const {
    const auto status = PQresultStatus(result.result_.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return result;
    const char* message = result.result_ ? PQresultErrorMessage(result.result_.get())
                                         : PQerrorMessage(connection_.get());
    return std::unexpected(
        fmt::format("PostgreSQL: {}", without_trailing_newline(message ? message : "")));
}

// A connection that is lost, left inside a transaction, or left in pipeline mode is closed by
// `give_back` instead of being lent again.
bool PgConnection::reusable() const {
    return PQstatus(connection_.get()) == CONNECTION_OK &&
           PQtransactionStatus(connection_.get()) == PQTRANS_IDLE &&
           PQpipelineStatus(connection_.get()) == PQ_PIPELINE_OFF;
}

// `PQconsumeInput` reads whatever the socket holds without blocking and returns 0 on failure. Each
// payload is copied before its notification is freed.
std::expected<std::vector<std::string>, std::string> PgConnection::notifications() {
    if (PQconsumeInput(connection_.get()) == 0)
        return std::unexpected(fmt::format(
            "PostgreSQL: {}", without_trailing_newline(PQerrorMessage(connection_.get()))));
    std::vector<std::string> payloads;
    while (PGnotify* notification = PQnotifies(connection_.get())) {
        payloads.emplace_back(notification->extra);
        PQfreemem(notification);
    }
    return payloads;
}

// The moved-from lease keeps a null connection, so its destructor gives nothing back.
PgPool::Lease::Lease(Lease&& other) noexcept
    : pool_(other.pool_), connection_(std::move(other.connection_)) {}

PgPool::Lease::~Lease() {
    if (connection_)
        pool_->give_back(std::move(connection_));
}

// A `size` of 0 becomes 1. The first lease ends with this function, so the first connection waits
// idle in the pool.
std::expected<std::shared_ptr<PgPool>, std::string>
PgPool::open(std::string address, std::size_t size, std::chrono::milliseconds wait) {
    auto pool = std::make_shared<PgPool>(std::move(address), std::max<std::size_t>(size, 1), wait);
    auto first = pool->acquire();
    if (!first)
        return std::unexpected(first.error());
    return pool;
}

// The wait ends early once a connection is idle or a slot is free. After `wait_` with neither, the
// call fails.
std::expected<PgPool::Lease, std::string> PgPool::acquire() {
    std::unique_lock lock(mutex_);
    if (!freed_.wait_for(lock, wait_, [this] { return !idle_.empty() || open_ < size_; }))
        return std::unexpected("every PostgreSQL connection stayed busy");
    if (!idle_.empty()) {
        auto connection = std::move(idle_.back());
        idle_.pop_back();
        return Lease(*this, std::move(connection));
    }
    // The slot is counted before connecting without the lock, so threads connecting at once never
    // open more than `size_`. If connecting fails, the slot is handed back and one waiter is
    // woken.
    ++open_;
    lock.unlock();
    auto opened = PgConnection::open(address_);
    if (!opened) {
        lock.lock();
        --open_;
        freed_.notify_one();
        return std::unexpected(opened.error());
    }
    return Lease(*this, std::make_unique<PgConnection>(std::move(*opened)));
}

// `open_` counts idle and lent connections together, so it drops only when a connection is closed.
void PgPool::give_back(std::unique_ptr<PgConnection> connection) {
    const bool keep = connection->reusable();
    if (!keep)
        connection.reset(); // closed before taking the lock: closing may wait on the network
    {
        std::lock_guard lock(mutex_);
        if (keep)
            idle_.push_back(std::move(connection));
        else
            --open_;
    }
    freed_.notify_one();
}

std::expected<void, std::string> PgPool::apply_schema(std::span<const char* const> statements) {
    return transaction([&](PgConnection& connection) -> std::expected<void, std::string> {
        // A transaction-level advisory lock: other instances block here until this transaction
        // commits or rolls back, and the lock is then released on its own.
        if (auto locked = connection.execute("SELECT pg_advisory_xact_lock($1)", {schema_lock_key});
            !locked)
            return std::unexpected(locked.error());
        for (const char* statement : statements)
            if (auto applied = connection.execute(statement); !applied)
                return std::unexpected(
                    fmt::format("cannot prepare the PostgreSQL database: {}", applied.error()));
        return {};
    });
}

} // namespace nox::service
