/*
 * Cuts, checks, repairs and converts UTF-8 text. sequence_length is the single well-formedness
 * rule, shared by validation and by lossy repair, and append_scalar encodes one code point for the
 * UTF-16 conversion.
 */
#include "support/utf8.hpp"

namespace nox {

std::string_view utf8_prefix(std::string_view text, std::size_t max_scalars) {
    std::size_t scalars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
        if (continuation)
            continue;
        // Only lead bytes are counted, and the cut falls before the lead byte that would exceed
        // the limit, so no sequence is split. E.g. "aé" with a limit of 1 gives "a", and a limit
        // of 0 gives an empty view.
        if (scalars == max_scalars)
            return text.substr(0, i);
        ++scalars;
    }
    return text;
}

namespace {

void append_scalar(std::string& out, char32_t scalar) {
    // The code point's size picks 1 to 4 bytes. E.g. 0xFFFD takes the three-byte branch and gives
    // 0xE0|0xF, 0x80|0x3F, 0x80|0x3D, that is EF BF BD.
    if (scalar < 0x80) {
        out += static_cast<char>(scalar);
    } else if (scalar < 0x800) {
        out += static_cast<char>(0xC0 | (scalar >> 6));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else if (scalar < 0x10000) {
        out += static_cast<char>(0xE0 | (scalar >> 12));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (scalar >> 18));
        out += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    }
}

} // namespace

namespace {

// The length of the well-formed sequence at `i`, or 0 when it is not one.
std::size_t sequence_length(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    // Narrowing the second byte's range refuses overlong forms (E0, F0), UTF-16 surrogates (ED)
    // and values past U+10FFFF (F4). C0, C1 and F5 and above fall to the last branch as invalid
    // leads.
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text counts as invalid.
    if (text.size() - i < length)
        return 0;
    const auto second = static_cast<unsigned char>(text[i + 1]);
    if (second < low || second > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 0;
    return length;
}

} // namespace

bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequence_length(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string utf8_lossy(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequence_length(text, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // Only one byte is replaced before scanning on, so each byte that starts no valid
            // sequence gives its own U+FFFD.
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        // A high surrogate directly followed by a low one forms one code point. E.g. D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            append_scalar(out,
                          0x10000 + ((char32_t(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            // An unpaired surrogate, high or low, becomes U+FFFD.
            append_scalar(out, 0xFFFD);
        } else {
            append_scalar(out, unit);
        }
    }
    return out;
}

} // namespace nox
