/*
 * Tests read_json on several fronts: the kind each integer or fraction becomes, and correct
 * rounding of doubles checked against glibc strtod and against format_json_double read back. It
 * also checks refusal of numbers beyond the double range and of malformed text, replacement of
 * escaped unpaired surrogates by U+FFFD, and numbers that end the text.
 */
#include "support/json_reader.hpp"
#include "support/json_text.hpp"

#include <gtest/gtest.h>

namespace nox {
namespace {

TEST(JsonReader, NumberKinds) {
    const struct {
        std::string_view text;
        json::kind kind;
    } cases[] = {
        {"0", json::kind::int64},
        {"-0", json::kind::int64},
        {"12", json::kind::int64},
        {"-9223372036854775808", json::kind::int64},
        {"9223372036854775807", json::kind::int64},
        {"9223372036854775808", json::kind::uint64},
        {"18446744073709551615", json::kind::uint64},
        {"18446744073709551616", json::kind::double_},
        {"-9223372036854775809", json::kind::double_},
        {"12.5", json::kind::double_},
        {"3.0", json::kind::double_},
        {"1e3", json::kind::double_},
        {"1E-3", json::kind::double_},
    };
    // Integers go to int64 while they fit, then to uint64 up to 18446744073709551615, and to
    // double past either end. A fraction or an exponent always gives a double, even in "3.0".
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        boost::system::error_code error;
        const auto value = read_json(c.text, error);
        ASSERT_FALSE(error) << error.message();
        EXPECT_EQ(value.kind(), c.kind);
    }
}

// The list holds subnormal and largest-double boundaries, halfway cases and more digits than a
// double keeps. "1e-400" is out of range for from_chars, so the handler keeps the parser's own
// value, which must match strtod as well.
TEST(JsonReader, DoublesAreCorrectlyRounded) {
    // Texts whose nearest double a fast reader may miss by one unit in the last place.
    const char* texts[] = {
        "0.1",
        "0.30000000000000004",
        "2.2250738585072011e-308",
        "2.2250738585072014e-308",
        "9007199254740993.0",
        "1.7976931348623157e308",
        "4.9406564584124654e-324",
        "5e-324",
        "0.8939954240924702",
        "123456789012345678901234567890",
        "7.038531e-26",
        "1.00000000000000011102230246251565404236316680908203125",
        "8.41e21",
        "1448997445238699.0",
        "2.4703282292062328e-324",
        "89255.0e-22",
        "3.1415926535897932384626433832795028841971",
        "-0.0",
        "1e-400",
        "-2e-324",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        boost::system::error_code error;
        const auto value = read_json(text, error);
        ASSERT_FALSE(error);
        ASSERT_TRUE(value.is_double());
        const double expected = std::strtod(text, nullptr); // glibc: correctly rounded
        EXPECT_EQ(value.get_double(), expected);
        // and the core's text of it reads back to the same value
        EXPECT_EQ(std::strtod(format_json_double(value.get_double()).c_str(), nullptr), expected);
    }
}

// Infinity has no JSON text: a number beyond the double range would be written back as none.
TEST(JsonReader, RefusesNumbersBeyondTheDoubleRange) {
    // 401 digits fit neither int64 nor uint64, so this integer reaches on_double too and is
    // refused like 1e400.
    const std::string huge_integer = "1" + std::string(400, '0');
    for (const std::string_view text :
         {std::string_view("1e400"), std::string_view("-1e400"),
          std::string_view("1.7976931348623159e308"), std::string_view("[0.5, 2E+999]"),
          std::string_view("{\"gain\": -123456789e301}"), std::string_view(huge_integer)}) {
        SCOPED_TRACE(std::string(text));
        boost::system::error_code error;
        EXPECT_EQ(read_json(text, error), nullptr);
        EXPECT_TRUE(error);
        // The message is that of the generic errc code the handler sets for result_out_of_range.
        EXPECT_EQ(json_error_text(error), "Numerical result out of range");
    }
    // The largest double still reads.
    boost::system::error_code error;
    // 1.7976931348623157e308 must still be accepted, while 1.7976931348623159e308 above is
    // refused.
    EXPECT_EQ(read_json("[1.7976931348623157e308]", error),
              json::value(json::array{1.7976931348623157e308}));
    EXPECT_FALSE(error);
}

TEST(JsonReader, RefusesWhatIsNotOneJsonText) {
    // Each text must fail with a non-empty message: empty input, trailing commas, a leading zero,
    // a bare dot or plus, NaN, two texts in a row, trailing words, single quotes, a comment,
    // invalid UTF-8 and a cut literal.
    for (const std::string_view text :
         {"", " ", "{", "[1,]", "{\"a\":1,}", "01", "1.", ".5", "+1", "NaN", "[1] [2]", "{} x",
          "'a'", "[1] // c", "\"\xff\"", "tru"}) {
        SCOPED_TRACE(std::string(text));
        boost::system::error_code error;
        read_json(text, error);
        EXPECT_TRUE(error);
        EXPECT_FALSE(json_error_text(error).empty());
    }
    boost::system::error_code error;
    // Whitespace before, inside and after the text is accepted.
    read_json(" {\"a\" : [1, 2.5e1, null, true]}\n\t", error);
    EXPECT_FALSE(error);
}

// JavaScript writes a text cut inside an emoji with an escaped unpaired surrogate.
TEST(JsonReader, ReadsUnpairedSurrogatesAsReplacementCharacters) {
    // Each lone surrogate becomes the bytes EF BF BD. A high surrogate followed by a low one stays
    // a pair, so in the fourth case only the first high surrogate is replaced.
    const struct {
        std::string_view text;
        json::value expected;
    } cases[] = {
        {R"("\ud83d")", json::value("\xEF\xBF\xBD")},
        {R"("cut \ud83d")", json::value("cut \xEF\xBF\xBD")},
        {R"("\uDE00x")", json::value("\xEF\xBF\xBDx")},
        {R"("\ud83d\ud83d\ude00")", json::value("\xEF\xBF\xBD\xF0\x9F\x98\x80")},
        {R"("\ud83d\u0041")", json::value("\xEF\xBF\xBD"
                                          "A")},
        {R"("\ud83d\n")", json::value("\xEF\xBF\xBD\n")},
        {R"("\ude00\ud83d")", json::value("\xEF\xBF\xBD\xEF\xBF\xBD")},
        // an escaped backslash before "ud83d" is no escape of a surrogate
        {R"("\\ud83d")", json::value("\\ud83d")},
        {R"({"\ud83d":["\udbff"]})",
         json::value(json::object{{"\xEF\xBF\xBD", json::array{"\xEF\xBF\xBD"}}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        boost::system::error_code error;
        const auto value = read_json(c.text, error);
        ASSERT_FALSE(error) << error.message();
        EXPECT_EQ(value, c.expected);
    }
    // What is wrong besides stays wrong, at the same place.
    boost::system::error_code error;
    // The trailing comma still fails after patching, since the replacement keeps the text's length
    // and leaves all else as it was.
    read_json(R"(["\ud83d",])", error);
    EXPECT_TRUE(error);
}

// A number with nothing after it must still be completed, because read_json writes the whole text
// as the final part: a bare double, one inside an array, and a negative integer.
TEST(JsonReader, NumbersSplitAtTheEndOfTheText) {
    boost::system::error_code error;
    EXPECT_EQ(read_json("0.1", error), json::value(0.1));
    EXPECT_EQ(read_json("[0.1]", error), json::value(json::array{0.1}));
    EXPECT_EQ(read_json("-12", error), json::value(-12));
}

} // namespace
} // namespace nox
