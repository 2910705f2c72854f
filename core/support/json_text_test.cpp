/*
 * Tests to_canonical_json on three points: key sorting at every depth with no spaces, short double
 * forms that keep a fraction or exponent and read back as the same value, and string escaping that
 * leaves UTF-8 as it is.
 */
#include "support/json_text.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

namespace nox {
namespace {

TEST(CanonicalJson, SortsMembersAtEveryDepthAndStaysCompact) {
    const auto value = json::parse(R"({"b": [ {"z": 1, "a": null} ], "a": {"y": true, "x": 1.5}})");
    EXPECT_EQ(to_canonical_json(value), R"({"a":{"x":1.5,"y":true},"b":[{"a":null,"z":1}]})");
}

TEST(CanonicalJson, WritesFractionsTheShortWayAndKeepsThemFractions) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{1.5, "1.5"},
                 {2.0, "2.0"},
                 {-0.1, "-0.1"},
                 {1e21, "1e21"},
                 {1e-7, "1e-7"},
                 {1.25e300, "1.25e300"},
                 {123456.789, "123456.789"}};
    for (const auto& c : cases) {
        EXPECT_EQ(to_canonical_json(json::value(c.value)), c.text);
        EXPECT_EQ(std::strtod(c.text, nullptr), c.value);
    }
}

TEST(CanonicalJson, EscapesWhatJsonRequiresAndKeepsUtf8) {
    // The text mixes a quote, a backslash before "n", a real newline and tab, byte 0x01 and
    // multi-byte UTF-8. Only the ASCII escapes change; "</script>" and the other bytes are copied
    // as they are.
    const std::string text = "q\"b\\n\nt\tc\x01 \xE2\x80\xA8 </script> \xD0\x96";
    EXPECT_EQ(to_canonical_json(json::value(text)),
              "\"q\\\"b\\\\n\\nt\\tc\\u0001 \xE2\x80\xA8 </script> \xD0\x96\"");
    // The text must read back as the same string.
    EXPECT_EQ(json::parse(to_canonical_json(json::value(text))).as_string(), text);
}

} // namespace
} // namespace nox
