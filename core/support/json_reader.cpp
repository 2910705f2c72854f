#include "support/json_reader.hpp"

#include "support/ascii.hpp"

#include <boost/json/basic_parser_impl.hpp>
#include <charconv>
#include <cmath>
#include <optional>

namespace nox {

namespace {

using boost::system::error_code;

// The value builder of json::parser, with doubles taken from their text.
struct ExactHandler {
    static constexpr std::size_t max_object_size = json::object::max_size();
    static constexpr std::size_t max_array_size = json::array::max_size();
    static constexpr std::size_t max_key_size = json::string::max_size();
    static constexpr std::size_t max_string_size = json::string::max_size();

    json::value_stack stack;
    std::string number; // the start of a number split over several writes

    explicit ExactHandler(json::storage_ptr storage) : stack(std::move(storage)) {}

    bool on_document_begin(error_code&) { return true; }
    bool on_document_end(error_code&) { return true; }
    bool on_object_begin(error_code&) { return true; }
    bool on_object_end(std::size_t n, error_code&) {
        stack.push_object(n);
        return true;
    }
    bool on_array_begin(error_code&) { return true; }
    bool on_array_end(std::size_t n, error_code&) {
        stack.push_array(n);
        return true;
    }
    bool on_key_part(json::string_view s, std::size_t, error_code&) {
        stack.push_chars(s);
        return true;
    }
    bool on_key(json::string_view s, std::size_t, error_code&) {
        stack.push_key(s);
        return true;
    }
    bool on_string_part(json::string_view s, std::size_t, error_code&) {
        stack.push_chars(s);
        return true;
    }
    bool on_string(json::string_view s, std::size_t, error_code&) {
        stack.push_string(s);
        return true;
    }
    bool on_number_part(json::string_view s, error_code&) {
        number.append(s.data(), s.size());
        return true;
    }
    bool on_int64(std::int64_t i, json::string_view, error_code&) {
        number.clear();
        stack.push_int64(i);
        return true;
    }
    bool on_uint64(std::uint64_t u, json::string_view, error_code&) {
        number.clear();
        stack.push_uint64(u);
        return true;
    }
    bool on_double(double approximate, json::string_view s, error_code& error) {
        std::string_view text(s.data(), s.size());
        if (!number.empty()) {
            number.append(s.data(), s.size());
            text = number;
        }
        double exact = 0;
        const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), exact);
        number.clear();
        // Beyond the double range (1e400) a number would become infinity, which no JSON text can
        // hold; one too small for a double (1e-400) keeps the reader's own value near zero.
        if (status == std::errc::result_out_of_range && std::fabs(approximate) > 1) {
            error = boost::system::errc::make_error_code(boost::system::errc::result_out_of_range);
            return false;
        }
        stack.push_double(status == std::errc() && end == text.data() + text.size() ? exact
                                                                                    : approximate);
        return true;
    }
    bool on_bool(bool b, error_code&) {
        stack.push_bool(b);
        return true;
    }
    bool on_null(error_code&) {
        stack.push_null();
        return true;
    }
    bool on_comment_part(json::string_view, error_code&) { return true; }
    bool on_comment(json::string_view, error_code&) { return true; }
};

// The code unit of the escape "\uXXXX" at `i`, when there is one.
std::optional<char16_t> escaped_unit(std::string_view text, std::size_t i) {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u')
        return std::nullopt;
    char16_t unit = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        const int digit = hex_digit(text[k]);
        if (digit < 0)
            return std::nullopt;
        unit = static_cast<char16_t>(unit * 16 + digit);
    }
    return unit;
}

bool is_high_surrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_surrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}

// `text` with each escaped unpaired surrogate replaced by "\ufffd" (the same length, so error
// positions stay true), or nothing when it has none. JavaScript's JSON.stringify writes one
// for a text cut inside an emoji; the parser would refuse the whole document for it.
std::optional<std::string> replace_lone_surrogates(std::string_view text) {
    std::optional<std::string> out;
    for (std::size_t i = text.find('\\'); i != std::string_view::npos;) {
        const auto unit = escaped_unit(text, i);
        if (!unit) {
            i = text.find('\\', i + 2); // any other escape is two characters
            continue;
        }
        if (is_high_surrogate(*unit)) {
            const auto next = escaped_unit(text, i + 6);
            if (next && is_surrogate(*next) && !is_high_surrogate(*next)) {
                i = text.find('\\', i + 12);
                continue;
            }
        }
        if (is_surrogate(*unit)) {
            if (!out)
                out.emplace(text);
            out->replace(i, 6, "\\ufffd");
        }
        i = text.find('\\', i + 6);
    }
    return out;
}

} // namespace

json::value read_json(std::string_view text, error_code& error, json::storage_ptr storage) {
    const auto patched = replace_lone_surrogates(text);
    if (patched)
        text = *patched;
    json::parse_options options;
    options.max_depth = json_max_depth;
    json::basic_parser<ExactHandler> parser(options, json::storage_ptr{});
    parser.handler().stack.reset(std::move(storage));
    const auto used = parser.write_some(false, text.data(), text.size(), error);
    if (error)
        return nullptr;
    if (used < text.size()) {
        error = json::error::extra_data;
        return nullptr;
    }
    return parser.handler().stack.release();
}

std::string json_error_text(const error_code& error) {
    return error.message();
}

} // namespace nox
