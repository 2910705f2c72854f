/*
 * Tests for the four UTF-8 helpers. Prefixes are counted in scalars. Validation checks well-formed
 * text against overlong forms, surrogates, out-of-range values, cut-short sequences and stray
 * bytes. Lossy conversion replaces each bad byte. UTF-16 conversion is checked with paired and
 * unpaired surrogates.
 */
#include "support/utf8.hpp"

#include <gtest/gtest.h>

namespace nox {
namespace {

// The third case keeps two two-byte sequences, 4 bytes. The fourth stops after "a" and one
// four-byte sequence, 5 of 6 bytes. A limit of 2 never ends inside a sequence.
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

// The second case passes its length, 10, explicitly so the NUL sits inside the view instead of
// ending the literal there.
TEST(Utf8Validation, AcceptsWellFormedAndRejectsTheRest) {
    const struct {
        std::string_view text;
        bool valid;
    } cases[] = {
        {"plain", true},
        {std::string_view("nul\0inside", 10), true},
        {"\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80", true},
        {"\xC0\xAF", false},         // overlong "/"
        {"\xE0\x80\xAF", false},     // overlong, three bytes
        {"\xED\xA0\x80", false},     // surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\xE2\x82", false},         // cut short
        {"\x80", false},             // stray continuation
        {"\xE2\x28\xA1", false},     // bad continuation
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_valid_utf8(c.text), c.valid) << testing::PrintToString(c.text);
}

TEST(Utf8Lossy, ReplacesEachBadByte) {
    EXPECT_EQ(utf8_lossy("ok\xD0\x96"), "ok\xD0\x96");
    // The cut-short two-byte fragment gives two replacements, one per byte. The literal is split
    // so the "b" is not read as another hex digit of the escape before it.
    EXPECT_EQ(utf8_lossy("a\xFF"
                         "b\xE2\x82"),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf16ToUtf8, PairsSurrogatesAndReplacesUnpairedOnes) {
    EXPECT_EQ(utf16_to_utf8(u"C:\\EFT"), "C:\\EFT");
    EXPECT_EQ(utf16_to_utf8(u"\u0416\u20AC"), "\xD0\x96\xE2\x82\xAC");
    EXPECT_EQ(utf16_to_utf8(std::u16string{0xD83D, 0xDE00}), "\xF0\x9F\x98\x80");
    // The literal is split for the same reason: a "b" right after an escape would be read as a hex
    // digit.
    EXPECT_EQ(utf16_to_utf8(std::u16string{u'a', 0xD800, u'b'}), "a\xEF\xBF\xBD"
                                                                 "b");
    // A lone low surrogate and, on the next line, a high surrogate at the end each become one
    // replacement.
    EXPECT_EQ(utf16_to_utf8(std::u16string{0xDC00}), "\xEF\xBF\xBD");
    EXPECT_EQ(utf16_to_utf8(std::u16string{u'x', 0xD83D}), "x\xEF\xBF\xBD");
}

} // namespace
} // namespace nox
