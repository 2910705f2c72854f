/*
 * Matches request paths against the routes' patterns and decodes their parts. Patterns are split
 * into segments once, when a route is added; each lookup splits the path the same way and compares
 * segment by segment, decoding {name} segments into parameters. Query strings are decoded
 * separately by parse_query.
 */
#include "http/router.hpp"

#include "support/ascii.hpp"

namespace nox::service {

namespace {

// The leading slash is dropped and every later slash starts a segment: "/a/b" gives ["a", "b"],
// "/" gives [""], and "/a/" gives ["a", ""], so a trailing slash never matches a pattern without
// one.
std::vector<std::string_view> split_path(std::string_view path) {
    std::vector<std::string_view> segments;
    std::size_t start = path.starts_with('/') ? 1 : 0;
    while (start <= path.size()) {
        const auto end = path.find('/', start);
        segments.push_back(path.substr(start, end == std::string_view::npos ? std::string_view::npos
                                                                            : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return segments;
}

} // namespace

std::string Request::query_or(const std::string& name, std::string fallback) const {
    const auto found = query.find(name);
    return found == query.end() ? fallback : found->second;
}

std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // An escape needs two more characters: "%4" at the end of the text is refused.
            if (i + 2 >= text.size())
                return std::nullopt;
            const int high = hex_digit(text[i + 1]);
            const int low = hex_digit(text[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (text[i] == '+' && plus_is_space) {
            out.push_back(' ');
        } else {
            out.push_back(text[i]);
        }
    }
    // A decoded NUL refuses the whole text, so "%00" never reaches a handler.
    if (out.find('\0') != std::string::npos)
        return std::nullopt;
    return out;
}

std::map<std::string, std::string> parse_query(std::string_view query) {
    std::map<std::string, std::string> values;
    while (!query.empty()) {
        const auto end = query.find('&');
        const auto pair = query.substr(0, end);
        query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
        const auto equals = pair.find('=');
        // A pair without "=" gets an empty value: "a=1&b" gives {a: "1", b: ""}. A repeated name
        // keeps its last value.
        auto name = percent_decode(pair.substr(0, equals), true);
        auto value = percent_decode(
            equals == std::string_view::npos ? std::string_view{} : pair.substr(equals + 1), true);
        if (name && value && !name->empty())
            values[*name] = std::move(*value);
    }
    return values;
}

namespace {

std::vector<std::string> pattern_segments(std::string_view pattern) {
    std::vector<std::string> segments;
    for (const auto segment : split_path(pattern))
        segments.emplace_back(segment);
    return segments;
}

// Fills `parameters` with the {name} segments when `path` fits `pattern`.
bool matches(const std::vector<std::string>& pattern, const std::vector<std::string_view>& path,
             std::map<std::string, std::string>& parameters) {
    if (pattern.size() != path.size())
        return false;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto& expected = pattern[i];
        // Only "{x}" or longer counts as a parameter; "{}" is compared literally.
        if (expected.size() > 2 && expected.front() == '{' && expected.back() == '}') {
            auto value = percent_decode(path[i], false);
            // An empty segment never fills a parameter, so "/maps//svg" does not match
            // "/maps/{name}/svg".
            if (!value || value->empty())
                return false;
            parameters[expected.substr(1, expected.size() - 2)] = std::move(*value);
        } else if (expected != path[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

void Router::add(Route route) {
    auto segments = pattern_segments(route.pattern);
    routes_.push_back({std::move(route), std::move(segments)});
}

void Router::add(WebSocketRoute route) {
    auto segments = pattern_segments(route.pattern);
    websocket_routes_.push_back({std::move(route), std::move(segments)});
}

// Routes are tried in the order they were added; the first one with this path and method wins. A
// path that fits only routes of other methods returns no route but path_known, which the server
// turns into 405.
Router::Match Router::find(http_verb::verb method, std::string_view path) const {
    Match match;
    const auto segments = split_path(path);
    for (const auto& candidate : routes_) {
        // Fresh for each candidate, so parameters from a route that failed part-way do not leak
        // into the answer.
        std::map<std::string, std::string> parameters;
        if (!matches(candidate.segments, segments, parameters))
            continue;
        match.path_known = true;
        if (candidate.route.method == method) {
            match.route = &candidate.route;
            match.parameters = std::move(parameters);
            return match;
        }
    }
    return match;
}

// The first WebSocket route whose pattern fits wins; there is no method to compare.
Router::WebSocketMatch Router::find_websocket(std::string_view path) const {
    const auto segments = split_path(path);
    for (const auto& candidate : websocket_routes_) {
        std::map<std::string, std::string> parameters;
        if (matches(candidate.segments, segments, parameters))
            return {&candidate.route, std::move(parameters)};
    }
    return {};
}

} // namespace nox::service
