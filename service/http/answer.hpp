#pragma once

#include <boost/json.hpp>
#include <cmath>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nox::service {

// The bytes of an answer body, with a gzip copy when compressing was worth it. Large public
// answers are built once per data revision and shared by every request.
struct Payload {
    std::string content_type;
    std::string plain;
    std::string gzip; // empty when there is no compressed copy
};

using SharedPayload = std::shared_ptr<const Payload>;

// What a handler answers; the server adds the common headers.
struct Answer {
    unsigned status = 200;
    SharedPayload payload;
    std::vector<std::pair<std::string, std::string>> headers;
};

// A failure a handler reports; becomes the error body {"error": {code, message, request_id}}.
struct HttpError {
    unsigned status = 500;
    std::string message;
};

SharedPayload make_payload(std::string content_type, std::string body, bool compress);
SharedPayload json_payload(const boost::json::value& body, bool compress = false);

inline Answer json_answer(const boost::json::value& body) {
    return {200, json_payload(body), {}};
}

// An answer made for one account: a handler's JSON or its refusal, never kept by caches.
inline std::expected<Answer, HttpError>
private_json_answer(std::expected<boost::json::value, HttpError> result, unsigned status = 200) {
    if (!result)
        return std::unexpected(result.error());
    Answer out = json_answer(*result);
    out.status = status;
    out.headers.push_back({"Cache-Control", "no-store"});
    return out;
}

// Whole numbers as JSON integers ("2", not Boost's "2E0"); other numbers as they are.
inline boost::json::value json_number(double value) {
    if (std::trunc(value) == value && std::abs(value) < 9e15)
        return static_cast<std::int64_t>(value);
    return value;
}

// An amount of roubles: the nearest whole number (null when unknown).
inline boost::json::value json_roubles(double value) {
    return json_number(std::round(value));
}
inline boost::json::value json_roubles(const std::optional<double>& value) {
    return value ? json_roubles(*value) : boost::json::value(nullptr);
}

// The error body with its stable code for `status`.
std::string error_body(unsigned status, std::string_view message, std::string_view request_id);

// Compresses `bytes` as a gzip member (libdeflate, strongest level: done once per revision).
std::string gzip(std::string_view bytes);

} // namespace nox::service
