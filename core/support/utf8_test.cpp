#include "support/utf8.hpp"

#include <gtest/gtest.h>

namespace nox {
namespace {

TEST(Utf8Prefix, CountsScalarsNotBytes) {
    const struct {
        std::string_view text;
        std::size_t max;
        std::string_view expected;
    } cases[] = {
        {"abc", 2, "ab"},
        {"abc", 5, "abc"},
        {"\xD0\x96\xD0\x96\xD0\x96", 2, "\xD0\x96\xD0\x96"},
        {"a\xF0\x9F\x98\x80z", 2, "a\xF0\x9F\x98\x80"},
        {"abc", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8_prefix(c.text, c.max), c.expected) << c.text;
}

} // namespace
} // namespace nox
