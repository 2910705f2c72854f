/*
 * Checks that only nox-scheme URLs are kept, in either case of the scheme, while a bare scheme and
 * "nox:quest" are dropped.
 */
#include "lib/deep_links.hpp"

#include <gtest/gtest.h>

namespace nox {
namespace {

TEST(DeepLinks, PicksTheNoxUrlsOfACommandLine) {
    const std::vector<std::string> arguments = {
        "--flag", "nox://quest/abc", "https://example.com", "NOX://item/5", "nox://", "nox:quest",
        "x"};
    EXPECT_EQ(deep_link_urls(arguments),
              (std::vector<std::string>{"nox://quest/abc", "NOX://item/5"}));
}

} // namespace
} // namespace nox
