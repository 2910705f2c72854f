/*
 * Folds case over UTF-8 text byte by byte. ASCII goes through tolower, and the two-byte Cyrillic
 * capitals are rewritten directly; every other byte is left as it is. normalized_name then keeps
 * ASCII letters and digits plus every byte of 0x80 or above, so multi-byte letters survive whole.
 */
#include "data/names.hpp"

#include <cctype>

namespace nox::service {

std::string fold_case(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(std::tolower(c)));
            continue;
        }
        // Cyrillic capitals: U+0410..U+042F (D0 90..D0 AF) and Ё U+0401 (D0 81).
        if (c == 0xD0 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            // D0 90..9F stay in the D0 block with 0x20 added, so D0 90 becomes D0 B0.
            if (next >= 0x90 && next <= 0x9F) {
                out += static_cast<char>(0xD0);
                out += static_cast<char>(next + 0x20);
                ++i;
                continue;
            }
            // D0 A0..AF move to the D1 block with 0x20 subtracted, so D0 A0 becomes D1 80.
            if (next >= 0xA0 && next <= 0xAF) {
                out += static_cast<char>(0xD1);
                out += static_cast<char>(next - 0x20);
                ++i;
                continue;
            }
            if (next == 0x81) {
                out += "\xD1\x91";
                ++i;
                continue;
            }
        }
        // Any other byte is copied unchanged, including lead bytes of other multi-byte sequences
        // and a final D0 with no byte after it.
        out.push_back(static_cast<char>(c));
    }
    return out;
}

std::string normalized_name(std::string_view text) {
    std::string out;
    for (const char c : fold_case(text))
        if (std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80)
            out.push_back(c);
    return out;
}

} // namespace nox::service
