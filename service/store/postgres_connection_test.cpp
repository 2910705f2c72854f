// The PostgreSQL connection, pool and schema guard against a real server.
#include "store/postgres_connection.hpp"
#include "store/postgres_test_server.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace nox::service {
namespace {

using testing::PostgresTestServer;

// Each test gets its own fresh database from the shared server, so tables of one test never meet
// another's.
class PostgresConnectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto database = PostgresTestServer::shared().create_database();
        ASSERT_TRUE(database) << database.error();
        address = *database;
    }
    std::shared_ptr<PgPool> pool(std::size_t size = 4) {
        auto opened = PgPool::open(address, size);
        EXPECT_TRUE(opened) << opened.error();
        return *opened;
    }
    std::string address;
};

// Text that would break a statement built by pasting, and non-ASCII text, come back byte for byte.
// `std::nullopt` and an empty optional both store NULL.
TEST_F(PostgresConnectionTest, ValuesTravelApartFromTheStatementAndComeBackUnchanged) {
    auto connection = PgConnection::open(address);
    ASSERT_TRUE(connection) << connection.error();
    ASSERT_TRUE(connection->execute("CREATE TABLE notes (body TEXT, count BIGINT, price DOUBLE "
                                    "PRECISION, done BOOLEAN)"));
    const std::string hostile = "'); DROP TABLE notes; -- «Таможня» 海关";
    const double price = 0.1 + 0.2;
    // Two VALUES tuples, so the command tag reports 2 rows.
    auto inserted =
        connection->execute("INSERT INTO notes VALUES ($1, $2, $3, $4), ($5, $6, $7, $8)",
                            {hostile, std::int64_t{-9007199254740993}, price, true, std::nullopt, 7,
                             std::optional<double>{}, false});
    ASSERT_TRUE(inserted) << inserted.error();
    EXPECT_EQ(inserted->affected_rows(), 2);

    // ORDER BY count puts the negative row first and the row with 7 second.
    auto rows = connection->execute("SELECT body, count, price, done FROM notes ORDER BY count");
    ASSERT_TRUE(rows) << rows.error();
    ASSERT_EQ(rows->rows(), 2);
    EXPECT_EQ(rows->text(0, 0), hostile);
    EXPECT_EQ(rows->integer(0, 1), -9007199254740993);
    // Compared exactly, so the double must survive the trip to text and back both ways.
    EXPECT_EQ(rows->real(0, 2), price);
    EXPECT_TRUE(rows->boolean(0, 3));
    EXPECT_TRUE(rows->is_null(1, 0));
    EXPECT_TRUE(rows->is_null(1, 2));
    EXPECT_FALSE(rows->boolean(1, 3));
}

// A failed statement leaves the connection idle and outside any transaction, so it stays
// `reusable`.
TEST_F(PostgresConnectionTest, FailuresAreErrorsAndTheConnectionStaysUsable) {
    auto connection = PgConnection::open(address);
    ASSERT_TRUE(connection);
    auto failed = connection->execute("SELECT * FROM no_such_table");
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("no_such_table"), std::string::npos) << failed.error();
    EXPECT_TRUE(connection->reusable());
    EXPECT_TRUE(connection->execute("SELECT 1"));

    // A missing database fails at open with its name in the message; the pool fails too, because
    // it opens its first connection at once.
    auto refused = PgConnection::open(PostgresTestServer::shared().address("no_such_database"));
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("no_such_database"), std::string::npos) << refused.error();
    EXPECT_FALSE(PgPool::open(PostgresTestServer::shared().address("no_such_database")));
}

// `insert_count` is prepared inside a transaction that then rolls back. The second insert reuses
// the name from `prepared_`, so only n = 2 remains and the table has 1 row.
TEST_F(PostgresConnectionTest, APreparedStatementServesTheConnectionAfterARollback) {
    auto connection = PgConnection::open(address);
    ASSERT_TRUE(connection);
    ASSERT_TRUE(connection->execute("CREATE TABLE counts (n BIGINT)"));
    const auto insert = [&connection](std::int64_t n) {
        return connection->execute_prepared("insert_count",
                                            "INSERT INTO counts VALUES ($1) RETURNING n", {n});
    };
    // Prepared inside a transaction that is rolled back.
    auto rolled_back =
        connection->transaction([&](PgConnection&) -> std::expected<void, std::string> {
            if (auto inserted = insert(1); !inserted)
                return std::unexpected(inserted.error());
            return std::unexpected("undone");
        });
    EXPECT_EQ(rolled_back.error(), "undone");
    auto again = insert(2);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->integer(0, 0), 2);
    auto rows = connection->execute("SELECT n FROM counts");
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->rows(), 1);
    // A statement that cannot be prepared fails at prepare time, with the server's message.
    auto failed = connection->execute_prepared("broken", "SELECT FROM no_such_table", {});
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("no_such_table"), std::string::npos) << failed.error();
}

TEST_F(PostgresConnectionTest, APipelineAnswersEachRunInOrderAndFailsAsAWhole) {
    auto connection = PgConnection::open(address);
    ASSERT_TRUE(connection);
    ASSERT_TRUE(connection->execute("CREATE TABLE notes (id BIGINT PRIMARY KEY, body TEXT)"));
    const char* insert = "INSERT INTO notes VALUES ($1, $2) RETURNING id, body";
    // Far more than the sockets hold either way: sending and reading must not wait on each other.
    const std::string body(64 * 1024, 'n');
    std::vector<std::vector<PgValue>> runs;
    for (int id = 1; id <= 300; ++id)
        runs.push_back({id, body + std::to_string(id)});
    auto answered = connection->execute_prepared_each("insert_note", insert, runs);
    ASSERT_TRUE(answered) << answered.error();
    ASSERT_EQ(answered->size(), runs.size());
    for (std::size_t run = 0; run < runs.size(); ++run) {
        EXPECT_EQ((*answered)[run].integer(0, 0), static_cast<std::int64_t>(run + 1));
        EXPECT_EQ((*answered)[run].text(0, 1), body + std::to_string(run + 1));
    }

    // The second run breaks the key: nothing of the transaction stays, the connection serves on.
    auto failed = connection->transaction(
        [&](PgConnection& inside) -> std::expected<std::vector<PgResult>, std::string> {
            return inside.execute_prepared_each(
                "insert_note", insert,
                std::vector<std::vector<PgValue>>{{1000, "a"}, {1, "b"}, {1001, "c"}});
        });
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("duplicate key"), std::string::npos) << failed.error();
    EXPECT_TRUE(connection->reusable());
    auto count = connection->execute("SELECT count(*) FROM notes");
    ASSERT_TRUE(count) << count.error();
    EXPECT_EQ(count->integer(0, 0), 300);
}

// Only the first transaction commits, so the sum is 1. Value 2 is rolled back because the body
// returned an error, and value 3 is rolled back because the statement after it failed.
TEST_F(PostgresConnectionTest, ATransactionKeepsAllOrNothing) {
    auto shared = pool();
    ASSERT_TRUE(shared->execute("CREATE TABLE counts (n BIGINT)"));
    auto kept =
        shared->transaction([](PgConnection& connection) -> std::expected<int, std::string> {
            if (auto inserted = connection.execute("INSERT INTO counts VALUES (1)"); !inserted)
                return std::unexpected(inserted.error());
            return 1;
        });
    ASSERT_TRUE(kept) << kept.error();
    auto undone =
        shared->transaction([](PgConnection& connection) -> std::expected<void, std::string> {
            if (auto inserted = connection.execute("INSERT INTO counts VALUES (2)"); !inserted)
                return std::unexpected(inserted.error());
            return std::unexpected("changed my mind");
        });
    ASSERT_FALSE(undone);
    EXPECT_EQ(undone.error(), "changed my mind");
    auto broken =
        shared->transaction([](PgConnection& connection) -> std::expected<void, std::string> {
            (void)connection.execute("INSERT INTO counts VALUES (3)");
            auto failed = connection.execute("INSERT INTO counts VALUES ('not a number')");
            if (!failed)
                return std::unexpected(failed.error());
            return {};
        });
    ASSERT_FALSE(broken);
    auto sum = shared->execute("SELECT coalesce(sum(n), 0) FROM counts");
    ASSERT_TRUE(sum);
    EXPECT_EQ(sum->integer(0, 0), 1);
}

// Six threads times 20 inserts makes 120 rows through only two connections; threads wait in
// `acquire` while both are lent.
TEST_F(PostgresConnectionTest, ThreadsShareAFewConnectionsAndALostOneIsReplaced) {
    auto shared = pool(2);
    ASSERT_TRUE(shared->execute("CREATE TABLE hits (thread BIGINT)"));
    std::atomic<int> failures = 0;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 6; ++thread)
        threads.emplace_back([&, thread] {
            for (int hit = 0; hit < 20; ++hit)
                if (!shared->execute("INSERT INTO hits VALUES ($1)", {thread}))
                    ++failures;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    // This query uses one of the pool's own connections, so it counts itself among the backends.
    auto backends = shared->execute(
        "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'nox-service' AND "
        "datname = current_database()");
    ASSERT_TRUE(backends);
    EXPECT_LE(backends->integer(0, 0), 2) << "the pool opens no more than its size";

    // The server ends every connection of the pool (as a restart would).
    auto admin = PgConnection::open(address);
    ASSERT_TRUE(admin);
    ASSERT_TRUE(admin->execute("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                               "application_name = 'nox-service' AND pid <> pg_backend_pid() AND "
                               "datname = current_database()"));
    // Two attempts for a pool of two. Each takes a dead idle connection, fails, and `give_back`
    // drops it; the next `execute` then opens a fresh connection.
    for (int attempt = 0; attempt < 2; ++attempt)
        (void)shared->execute("SELECT 1"); // each lost connection fails once and is dropped
    auto count = shared->execute("SELECT count(*) FROM hits");
    ASSERT_TRUE(count) << count.error();
    EXPECT_EQ(count->integer(0, 0), 120);
}

// Four single-connection pools stand for four service instances applying the same schema at once.
// The advisory lock makes them run one after another, so no CREATE or ALTER collides.
TEST_F(PostgresConnectionTest, InstancesStartingTogetherApplyTheSchemaOnce) {
    static constexpr const char* statements[] = {
        "CREATE TABLE IF NOT EXISTS things (id BIGSERIAL PRIMARY KEY, name TEXT NOT NULL)",
        "ALTER TABLE things ADD COLUMN IF NOT EXISTS colour TEXT",
        "CREATE INDEX IF NOT EXISTS things_by_name ON things (name)",
    };
    std::vector<std::shared_ptr<PgPool>> instances;
    for (int instance = 0; instance < 4; ++instance)
        instances.push_back(pool(1));
    std::vector<std::string> errors(instances.size());
    std::vector<std::thread> threads;
    for (std::size_t instance = 0; instance < instances.size(); ++instance)
        threads.emplace_back([&, instance] {
            if (auto applied = instances[instance]->apply_schema(statements); !applied)
                errors[instance] = applied.error();
        });
    for (auto& thread : threads)
        thread.join();
    // An empty string marks an instance whose `apply_schema` succeeded.
    for (const auto& error : errors)
        EXPECT_EQ(error, "");
    EXPECT_TRUE(instances[0]->apply_schema(statements)) << "applying again changes nothing";
    // The insert succeeds only if the ALTER added `colour` exactly as written.
    EXPECT_TRUE(instances[1]->execute("INSERT INTO things (name, colour) VALUES ($1, $2)",
                                      {"flare", "red"}));
}

} // namespace
} // namespace nox::service
