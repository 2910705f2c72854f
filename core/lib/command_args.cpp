/*
 * Decodes JSON command arguments into C++ values and builds the error texts for bad ones. Each
 * ArgDecoder specialisation checks the JSON kind, and the unsigned targets also check range.
 * describe_unexpected names the offending kind plus its value, invalid_type or invalid_value wraps
 * that, and argument_error adds the key and command, giving texts like `invalid args `k` for
 * command `c`: invalid type: null, expected a string`.
 */
#include "lib/command_args.hpp"

#include "support/json_text.hpp"

#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace nox {

namespace {

// Strings are shown the way the reader's debug form shows them: quoted, with escapes.
std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c));
            else
                out.push_back(c);
        }
    }
    return out + "\"";
}

template <class Unsigned>
std::expected<Unsigned, std::string> decode_unsigned(const json::value& v,
                                                     std::string_view expected) {
    // An integer above the target's maximum is an invalid value, not an invalid type: for u32,
    // 4294967296 gives `invalid value: integer `4294967296`, expected u32`. Negative integers are
    // rejected the same way, while doubles such as 1.0 are invalid types even when whole.
    constexpr auto max = std::numeric_limits<Unsigned>::max();
    if (v.is_uint64()) {
        if (v.get_uint64() > max)
            return std::unexpected(invalid_value(v, expected));
        return static_cast<Unsigned>(v.get_uint64());
    }
    if (v.is_int64()) {
        const auto n = v.get_int64();
        if (n < 0 || static_cast<std::uint64_t>(n) > max)
            return std::unexpected(invalid_value(v, expected));
        return static_cast<Unsigned>(n);
    }
    return std::unexpected(invalid_type(v, expected));
}

} // namespace

std::string describe_unexpected(const json::value& value) {
    switch (value.kind()) {
    case json::kind::null:
        return "null";
    case json::kind::bool_:
        return fmt::format("boolean `{}`", value.get_bool());
    case json::kind::int64:
        return fmt::format("integer `{}`", value.get_int64());
    case json::kind::uint64:
        return fmt::format("integer `{}`", value.get_uint64());
    case json::kind::double_:
        return fmt::format("floating point `{}`", format_json_double(value.get_double()));
    case json::kind::string:
        return "string " + debug_quoted(value.get_string());
    case json::kind::array:
        return "sequence";
    case json::kind::object:
        return "map";
    }
    // Reached only if the kind holds a value outside the listed enumerators.
    return "value";
}

std::string invalid_type(const json::value& value, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe_unexpected(value), expected);
}

std::string invalid_value(const json::value& value, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", describe_unexpected(value), expected);
}

std::string argument_error(std::string_view command, std::string_view key,
                           std::string_view description) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, description);
}

// The command and key appear both in the prefix and in the description, e.g. command `x` and key
// `y` give `invalid args `y` for command `x`: command x missing required key y`.
std::string missing_key_error(std::string_view command, std::string_view key) {
    return argument_error(command, key,
                          fmt::format("command {} missing required key {}", command, key));
}

std::expected<std::string, std::string> ArgDecoder<std::string>::decode(const json::value& v) {
    if (!v.is_string())
        return std::unexpected(invalid_type(v, "a string"));
    return std::string(v.get_string());
}

std::expected<bool, std::string> ArgDecoder<bool>::decode(const json::value& v) {
    if (!v.is_bool())
        return std::unexpected(invalid_type(v, "a boolean"));
    return v.get_bool();
}

std::expected<std::uint64_t, std::string> ArgDecoder<std::uint64_t>::decode(const json::value& v) {
    return decode_unsigned<std::uint64_t>(v, "u64");
}

std::expected<std::uint32_t, std::string> ArgDecoder<std::uint32_t>::decode(const json::value& v) {
    return decode_unsigned<std::uint32_t>(v, "u32");
}

// The range and the `usize` wording come from the platform's size_t.
std::expected<UnsignedSize, std::string> ArgDecoder<UnsignedSize>::decode(const json::value& v) {
    auto size = decode_unsigned<std::size_t>(v, "usize");
    if (!size)
        return std::unexpected(size.error());
    return UnsignedSize{*size};
}

std::expected<std::int64_t, std::string> ArgDecoder<std::int64_t>::decode(const json::value& v) {
    if (v.is_int64())
        return v.get_int64();
    // The Boost.JSON parser yields uint64 only for integers above the int64 maximum, so a parsed
    // uint64 is out of range rather than of the wrong type.
    if (v.is_uint64())
        return std::unexpected(invalid_value(v, "i64"));
    return std::unexpected(invalid_type(v, "i64"));
}

std::expected<double, std::string> ArgDecoder<double>::decode(const json::value& v) {
    if (v.is_double())
        return v.get_double();
    // Integers are accepted and converted; those beyond 2^53 may round to the nearest double.
    if (v.is_int64())
        return static_cast<double>(v.get_int64());
    if (v.is_uint64())
        return static_cast<double>(v.get_uint64());
    return std::unexpected(invalid_type(v, "f64"));
}

std::expected<json::object, std::string> ArgDecoder<json::object>::decode(const json::value& v) {
    if (!v.is_object())
        return std::unexpected(invalid_type(v, "a map"));
    return v.get_object();
}

std::expected<json::array, std::string> ArgDecoder<json::array>::decode(const json::value& v) {
    if (!v.is_array())
        return std::unexpected(invalid_type(v, "a sequence"));
    return v.get_array();
}

} // namespace nox
