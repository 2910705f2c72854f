/*
 * Decodes the JSON arguments of a command into typed values and gives every mismatch one framed
 * error text. ArgDecoder converts a single JSON value, with specializations for scalars and
 * generic ones for vectors and string-keyed maps that recurse element by element. ArgReader looks
 * a key up in the argument object and wraps a decoder's bare description with the command and key.
 * A decoder reports only the mismatch and the reader adds the frame once, so a nested failure
 * never repeats it.
 */
#pragma once

#include <boost/json.hpp>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nox {

namespace json = boost::json;

// An unsigned size argument; its own type so that its errors say "usize" as the channel's
// other peers expect, where a plain 64-bit count says "u64".
struct UnsignedSize {
    std::size_t value = 0;
};

// The JSON reader's description of a value, as in "invalid type: <unexpected>, expected ...".
std::string describe_unexpected(const json::value& value);
// invalid_type is for a value of the wrong JSON kind and invalid_value for one of the right kind
// outside the range, as in "invalid type: string \"10\", expected usize" against "invalid value:
// integer `-1`, expected usize".
std::string invalid_type(const json::value& value, std::string_view expected);
std::string invalid_value(const json::value& value, std::string_view expected);

// Converts one JSON value to an argument type, or describes the mismatch.
template <class T> struct ArgDecoder;

template <> struct ArgDecoder<std::string> {
    static std::expected<std::string, std::string> decode(const json::value& v);
};
template <> struct ArgDecoder<bool> {
    static std::expected<bool, std::string> decode(const json::value& v);
};
template <> struct ArgDecoder<std::uint64_t> {
    static std::expected<std::uint64_t, std::string> decode(const json::value& v);
};
template <> struct ArgDecoder<std::uint32_t> {
    static std::expected<std::uint32_t, std::string> decode(const json::value& v);
};
template <> struct ArgDecoder<UnsignedSize> {
    static std::expected<UnsignedSize, std::string> decode(const json::value& v);
};
template <> struct ArgDecoder<std::int64_t> {
    static std::expected<std::int64_t, std::string> decode(const json::value& v);
};
template <> struct ArgDecoder<double> {
    static std::expected<double, std::string> decode(const json::value& v);
};
template <> struct ArgDecoder<json::object> {
    static std::expected<json::object, std::string> decode(const json::value& v);
};
template <> struct ArgDecoder<json::array> {
    static std::expected<json::array, std::string> decode(const json::value& v);
};
// Any JSON value, null included.
template <> struct ArgDecoder<json::value> {
    static std::expected<json::value, std::string> decode(const json::value& v) { return v; }
};

template <class T> struct ArgDecoder<std::vector<T>> {
    static std::expected<std::vector<T>, std::string> decode(const json::value& v) {
        // A JSON object or scalar is refused whole; an empty array decodes to an empty vector.
        if (!v.is_array())
            return std::unexpected(invalid_type(v, "a sequence"));
        std::vector<T> out;
        out.reserve(v.get_array().size());
        for (const auto& element : v.get_array()) {
            // The first element that fails ends the decoding, and its description is returned
            // bare, without the index that failed; for a vector of strings, ["a", 5] answers with
            // only the string decoder's text for 5.
            auto decoded = ArgDecoder<T>::decode(element);
            if (!decoded)
                return std::unexpected(decoded.error());
            out.push_back(std::move(*decoded));
        }
        return out;
    }
};

template <class T> struct ArgDecoder<std::map<std::string, T>> {
    static std::expected<std::map<std::string, T>, std::string> decode(const json::value& v) {
        if (!v.is_object())
            return std::unexpected(invalid_type(v, "a map"));
        std::map<std::string, T> out;
        for (const auto& member : v.get_object()) {
            // Only the member's value is decoded, since the keys are JSON strings already; as with
            // {"a": 1} in the tests, the error names neither the member's key nor the map.
            auto decoded = ArgDecoder<T>::decode(member.value());
            if (!decoded)
                return std::unexpected(decoded.error());
            // Should a key appear twice in the object, insert_or_assign keeps the later value.
            out.insert_or_assign(std::string(member.key()), std::move(*decoded));
        }
        return out;
    }
};

// The frame of every argument error: "invalid args `key` for command `name`: description".
std::string argument_error(std::string_view command, std::string_view key,
                           std::string_view description);
std::string missing_key_error(std::string_view command, std::string_view key);

template <class T> struct ArgReader {
    static std::expected<T, std::string> read(std::string_view command, const json::object& args,
                                              std::string_view key) {
        // Keys of the object that no reader asks for are never looked at, so extra arguments are
        // ignored.
        const auto* found = args.if_contains(key);
        if (!found)
            return std::unexpected(missing_key_error(command, key));
        // A present null reaches the decoder, so a required argument given as null fails with the
        // decoder's type error, not as a missing key.
        auto decoded = ArgDecoder<T>::decode(*found);
        if (!decoded)
            return std::unexpected(argument_error(command, key, decoded.error()));
        return decoded;
    }
};

// An optional argument that is absent or null is not given to the body.
template <class T> struct ArgReader<std::optional<T>> {
    static std::expected<std::optional<T>, std::string>
    read(std::string_view command, const json::object& args, std::string_view key) {
        const auto* found = args.if_contains(key);
        // Absent and null both yield an empty optional, and the body cannot tell them apart.
        if (!found || found->is_null())
            return std::optional<T>{};
        // Any other value must decode as T; for a string, 7 fails with the same framed type error
        // that a required argument would give.
        auto decoded = ArgDecoder<T>::decode(*found);
        if (!decoded)
            return std::unexpected(argument_error(command, key, decoded.error()));
        return std::optional<T>{std::move(*decoded)};
    }
};

} // namespace nox
