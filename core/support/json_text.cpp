/*
 * Writes JSON text in three forms: string literals with the escapes JSON requires, doubles in
 * their shortest round-trip form with a fraction or exponent always present, and canonical text of
 * whole values. append_canonical recurses through objects and arrays, sorting object members by
 * key at each depth. It hands strings and doubles to the two writers above it and leaves other
 * scalars to json::serialize.
 */
#include "support/json_text.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <vector>

namespace nox {

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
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
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out.push_back(hex[byte >> 4]);
                out.push_back(hex[byte & 0xF]);
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

std::string format_json_double(double value) {
    // Infinity and NaN have no JSON text and are written as null.
    if (!std::isfinite(value))
        return "null";
    auto text = fmt::format("{}", value);
    const auto exponent = text.find('e');
    if (exponent == std::string::npos) {
        // fmt writes 2.0 as "2", so ".0" is added to keep it readable as a fraction rather than an
        // integer.
        if (text.find('.') == std::string::npos)
            text += ".0";
        return text;
    }
    // fmt writes "1e+21" and "1e-07"; JSON readers and writers elsewhere use "1e21", "1e-7".
    std::string mantissa = text.substr(0, exponent);
    std::string power = text.substr(exponent + 1);
    const bool negative = power.front() == '-';
    if (power.front() == '+' || negative)
        power.erase(0, 1);
    // Strips leading zeros of the exponent but keeps at least one digit. E.g. "1e-07" has power
    // "07" after the sign is removed, find_first_not_of gives 1, and the result is "1e-7".
    power.erase(0, std::min(power.find_first_not_of('0'), power.size() - 1));
    return mantissa + (negative ? "e-" : "e") + power;
}

namespace {

void append_canonical(std::string& out, const json::value& value) {
    switch (value.kind()) {
    case json::kind::object: {
        const auto& object = value.get_object();
        std::vector<const json::key_value_pair*> members;
        members.reserve(object.size());
        for (const auto& member : object)
            members.push_back(&member);
        // Sorts pointers to the members by key, so the output does not depend on the object's
        // insertion order and no member is copied.
        std::ranges::sort(members, {}, [](const json::key_value_pair* m) { return m->key(); });
        out.push_back('{');
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (i)
                out.push_back(',');
            append_json_string(out, members[i]->key());
            out.push_back(':');
            append_canonical(out, members[i]->value());
        }
        out.push_back('}');
        break;
    }
    case json::kind::array: {
        out.push_back('[');
        bool first = true;
        for (const auto& element : value.get_array()) {
            if (!first)
                out.push_back(',');
            first = false;
            append_canonical(out, element);
        }
        out.push_back(']');
        break;
    }
    case json::kind::string:
        append_json_string(out, value.get_string());
        break;
    case json::kind::double_:
        out += format_json_double(value.get_double());
        break;
    default:
        // int64, uint64, bool and null are written by json::serialize.
        out += json::serialize(value);
        break;
    }
}

} // namespace

std::string to_canonical_json(const json::value& value) {
    std::string out;
    append_canonical(out, value);
    return out;
}

} // namespace nox
