#pragma once

// The storage of one test on either backend, so that one suite runs on both: a fresh SQLite
// data file, or a fresh database on the test program's PostgreSQL server.

#include "accounts/account_store.hpp"
#include "accounts/guide_store.hpp"
#include "store/postgres_connection.hpp"
#include "store/postgres_test_server.hpp"
#include "store/store.hpp"
#include "support/test_folder.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <stdexcept>

namespace nox::service::testing {

// What one service instance opens.
struct Stores {
    std::unique_ptr<Store> world;
    std::unique_ptr<AccountStore> accounts;
    std::unique_ptr<GuideStore> guides;
};

class TestStorage {
  public:
    virtual ~TestStorage() = default;
    // The stores of one more instance on the same storage, with connections of its own.
    virtual Stores open() = 0;
    // Everything stored, as text: what someone holding the data would read.
    virtual std::string stored_text() = 0;
};

template <typename T>
std::unique_ptr<T> opened(std::expected<std::unique_ptr<T>, std::string> store) {
    if (!store)
        throw std::runtime_error(store.error());
    return std::move(*store);
}

class SqliteTestStorage final : public TestStorage {
  public:
    Stores open() override {
        return {opened(open_sqlite_store(file())), opened(open_sqlite_account_store(file())),
                opened(open_sqlite_guide_store(file()))};
    }
    std::string stored_text() override {
        std::string all;
        for (const char* suffix : {"", "-wal"}) {
            std::ifstream in(file().string() + suffix, std::ios::binary);
            all.append(std::istreambuf_iterator<char>(in), {});
        }
        return all;
    }

  private:
    std::filesystem::path file() const { return folder_.path() / "world.db"; }
    nox::testing::TempFolder folder_;
};

class PostgresTestStorage final : public TestStorage {
  public:
    PostgresTestStorage() {
        auto database = PostgresTestServer::shared().create_database();
        if (!database)
            throw std::runtime_error(database.error());
        address_ = *database;
    }
    Stores open() override {
        auto pool = PgPool::open(address_);
        if (!pool)
            throw std::runtime_error(pool.error());
        return {opened(open_postgres_store(*pool)), opened(open_postgres_account_store(*pool)),
                opened(open_postgres_guide_store(*pool))};
    }
    std::string stored_text() override {
        auto connection = PgConnection::open(address_);
        if (!connection)
            throw std::runtime_error(connection.error());
        auto tables =
            connection->execute("SELECT quote_ident(table_name) FROM "
                                "information_schema.tables WHERE table_schema = 'public'");
        std::string all;
        for (int table = 0; tables && table < tables->rows(); ++table) {
            // The name comes from the catalogue, quoted by the server.
            auto rows = connection->execute("SELECT row_to_json(t)::text FROM " +
                                            std::string(tables->text(table, 0)) + " t");
            for (int row = 0; rows && row < rows->rows(); ++row)
                all.append(rows->text(row, 0)).push_back('\n');
        }
        return all;
    }
    const std::string& address() const { return address_; }

  private:
    std::string address_;
};

struct StorageBackend {
    const char* name;
    std::unique_ptr<TestStorage> (*make)();
};

inline const StorageBackend storage_backends[] = {
    {"Sqlite",
     []() -> std::unique_ptr<TestStorage> {
         return std::make_unique<SqliteTestStorage>();
     }},
    {"Postgres",
     []() -> std::unique_ptr<TestStorage> {
         return std::make_unique<PostgresTestStorage>();
     }},
};

inline std::string backend_name(const ::testing::TestParamInfo<StorageBackend>& info) {
    return info.param.name;
}

} // namespace nox::service::testing
