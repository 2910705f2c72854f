// The answer cache: what it keeps, what it lets go first, and that names that build nothing
// cannot crowd out the answers that exist.
#include "knowledge/answer_cache.hpp"
#include "knowledge/knowledge_base.hpp"

#include <gtest/gtest.h>

namespace nox::service {
namespace {

SharedPayload payload_of(std::size_t bytes) {
    return make_payload("application/json", std::string(bytes, 'x'), false);
}

TEST(AnswerCache, UnknownNamesTakeNoRoomFromTheAnswersThatExist) {
    const KnowledgeBase knowledge(World{}, "http://nox.test");
    int builds = 0;
    const auto graph = [&] {
        ++builds;
        return payload_of(100 * 1024);
    };
    for (int i = 0; i < 2000; ++i)
        EXPECT_EQ(knowledge.cached("community/nope-" + std::to_string(i), [] { return nullptr; }),
                  nullptr);
    const auto first = knowledge.cached("graph/en/regular", graph);
    EXPECT_EQ(knowledge.cached("graph/en/regular", graph), first);
    EXPECT_EQ(builds, 1);
}

TEST(AnswerCache, StaysWithinItsBytesAndLetsTheLeastRecentlyUsedGoFirst) {
    AnswerCache cache(10 * 1024);
    std::map<std::string, int> builds;
    const auto get = [&](const std::string& key) {
        return cache.get(key, [&] {
            ++builds[key];
            return payload_of(3 * 1024);
        });
    };
    get("a");
    get("b");
    get("c");
    get("a"); // "b" is now the least recently used
    get("d");
    EXPECT_LE(cache.bytes(), 10u * 1024);
    get("a");
    get("c");
    get("d");
    EXPECT_EQ(builds, (std::map<std::string, int>{{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}}));
    get("b");
    EXPECT_EQ(builds["b"], 2);
    // Larger than the whole cache: served, never kept.
    int big_builds = 0;
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(cache.get("big",
                            [&] {
                                ++big_builds;
                                return payload_of(64 * 1024);
                            }),
                  nullptr);
    EXPECT_EQ(big_builds, 2);
    EXPECT_LE(cache.bytes(), 10u * 1024);
}

} // namespace
} // namespace nox::service
