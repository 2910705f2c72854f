// The world store on SQLite and on PostgreSQL.
#include "data/sample_world.hpp"
#include "store/test_storage.hpp"

#include <gtest/gtest.h>

namespace nox::service {
namespace {

using namespace nox::service::testing;

// Each test gets its own storage from the backend's factory, so tests never see each other's data.
class StoreTest : public ::testing::TestWithParam<StorageBackend> {
  protected:
    std::unique_ptr<TestStorage> storage = GetParam().make();
};

// Runs every test once per entry of storage_backends, with backend_name giving the suffix,
// "Sqlite" or "Postgres".
INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, ::testing::ValuesIn(storage_backends), backend_name);

TEST_P(StoreTest, KeepsTheWholeWorldAndReplacesItInOneGo) {
    {
        // The inner scope destroys this store before the reopen, so the later checks show the data
        // outlasts the instance that wrote it.
        auto store = storage->open().world;
        const auto empty = store->load_world();
        ASSERT_TRUE(empty) << empty.error();
        EXPECT_FALSE(*empty);
        // A store that has never been replaced reports generation 0.
        EXPECT_EQ(store->world_generation(), 0);
        ASSERT_TRUE(store->replace_world(generate_sample_world(1000000000)));
        // Two replacements: the reopened store must hold only the second world, and the generation
        // must count both.
        ASSERT_TRUE(store->replace_world(generate_sample_world(1796083200)));
    }
    auto reopened = storage->open().world;
    const auto loaded = reopened->load_world();
    ASSERT_TRUE(loaded && *loaded);
    // The revision covers every document and every price to the last bit.
    EXPECT_EQ(world_revision(**loaded), world_revision(generate_sample_world(1796083200)));
    EXPECT_EQ(reopened->world_generation(), 2);
}

TEST_P(StoreTest, AnotherInstanceSeesAReplacementByItsGeneration) {
    // Two separate opens of the same storage stand for two service instances, each with its own
    // connections.
    auto first = storage->open().world;
    auto second = storage->open().world;
    ASSERT_TRUE(first->replace_world(generate_sample_world(1796083200)));
    const auto seen = second->world_generation();
    ASSERT_TRUE(seen);
    ASSERT_TRUE(first->replace_world(generate_sample_world(1796086800)));
    const auto now = second->world_generation();
    ASSERT_TRUE(now);
    // Only growth is required, not a step of exactly one.
    EXPECT_GT(*now, *seen);
    const auto loaded = second->load_world();
    ASSERT_TRUE(loaded && *loaded);
    EXPECT_EQ(world_revision(**loaded), world_revision(generate_sample_world(1796086800)));
}

} // namespace
} // namespace nox::service
