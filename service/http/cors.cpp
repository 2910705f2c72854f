/*
 * Decides the cross-origin headers for answers and preflights: allows checks an origin against the
 * configured list, answer_headers either echoes a listed origin with credentials or gives the
 * wildcard to open routes, and preflight_headers checks the requested method and headers before
 * building on answer_headers.
 */
#include "http/cors.hpp"

#include "support/ascii.hpp"

#include <algorithm>

namespace nox::service {

namespace {

constexpr std::string_view allowed_methods = "GET, POST, PUT, DELETE, OPTIONS";
constexpr std::string_view allowed_request_headers[] = {"content-type", "authorization",
                                                        "x-request-id", "accept"};

// Walks the comma-separated list, trimming and lowercasing each name; empty names are skipped, so
// an empty or absent list passes.
bool headers_allowed(std::string_view requested) {
    while (!requested.empty()) {
        const auto comma = requested.find(',');
        const auto name = ascii_lower(trim_ascii_space(requested.substr(0, comma)));
        requested =
            comma == std::string_view::npos ? std::string_view{} : requested.substr(comma + 1);
        if (!name.empty() &&
            std::ranges::find(allowed_request_headers, name) == std::end(allowed_request_headers))
            return false;
    }
    return true;
}

} // namespace

// Exact, case-sensitive comparison against the configured origins; an empty origin is never
// allowed.
bool CorsPolicy::allows(std::string_view origin) const {
    return !origin.empty() && std::ranges::find(allowed_, origin) != allowed_.end();
}

// A listed origin wins over the wildcard even on open routes, so the app keeps its credentials
// there.
HeaderList CorsPolicy::answer_headers(std::string_view origin, bool open_to_every_origin) const {
    if (allows(origin))
        return {{"Access-Control-Allow-Origin", std::string(origin)},
                {"Access-Control-Allow-Credentials", "true"},
                {"Access-Control-Expose-Headers", "X-Request-ID"},
                {"Vary", "Origin"}};
    if (open_to_every_origin)
        return {{"Access-Control-Allow-Origin", "*"},
                {"Cross-Origin-Resource-Policy", "cross-origin"}};
    return {};
}

HeaderList CorsPolicy::preflight_headers(std::string_view origin, std::string_view method,
                                         std::string_view requested_headers,
                                         bool open_to_every_origin) const {
    const bool known_method =
        allowed_methods.find(method) != std::string_view::npos && !method.empty();
    // An empty list tells the caller to refuse the preflight.
    if (!known_method || !headers_allowed(requested_headers))
        return {};
    auto headers = answer_headers(origin, open_to_every_origin);
    if (headers.empty())
        return {};
    headers.emplace_back("Access-Control-Allow-Methods", allowed_methods);
    headers.emplace_back("Access-Control-Allow-Headers",
                         "Content-Type, Authorization, X-Request-ID, Accept");
    headers.emplace_back("Access-Control-Max-Age", "600");
    return headers;
}

} // namespace nox::service
