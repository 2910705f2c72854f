/*
 * Builds response payloads: a plain body with an optional gzip copy made by libdeflate, and the
 * JSON error body whose code is derived from the HTTP status.
 */
#include "http/answer.hpp"

#include <libdeflate.h>

namespace nox::service {

namespace json = boost::json;

namespace {

// Deleter that lets unique_ptr free a libdeflate compressor on every return path.
struct CompressorFree {
    void operator()(libdeflate_compressor* compressor) const {
        libdeflate_free_compressor(compressor);
    }
};

// Below this size a compressed copy saves less than its headers cost.
constexpr std::size_t compress_threshold = 1024;

// Statuses not listed here map by class: 502 gives "server" and 418 gives "error".
std::string_view error_code(unsigned status) {
    switch (status) {
    case 400:
        return "bad_request";
    case 401:
        return "unauthorized";
    case 403:
        return "forbidden";
    case 404:
        return "not_found";
    case 405:
        return "method_not_allowed";
    case 408:
        return "request_timeout";
    case 409:
        return "conflict";
    case 413:
        return "payload_too_large";
    case 422:
        return "validation";
    case 426:
        return "upgrade_required";
    case 429:
        return "rate_limited";
    case 431:
        return "headers_too_large";
    default:
        return status >= 500 ? "server" : "error";
    }
}

} // namespace

std::string gzip(std::string_view bytes) {
    std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
        libdeflate_alloc_compressor(12));
    std::string out(libdeflate_gzip_compress_bound(compressor.get(), bytes.size()), '\0');
    // The buffer starts at the worst-case bound, then shrinks to the bytes actually produced.
    out.resize(libdeflate_gzip_compress(compressor.get(), bytes.data(), bytes.size(), out.data(),
                                        out.size()));
    return out;
}

SharedPayload make_payload(std::string content_type, std::string body, bool compress) {
    auto payload = std::make_shared<Payload>();
    payload->content_type = std::move(content_type);
    payload->plain = std::move(body);
    if (compress && payload->plain.size() >= compress_threshold) {
        payload->gzip = gzip(payload->plain);
        // An empty gzip means no compressed copy is offered; e.g. a 1500-byte body that compresses
        // to 1600 bytes keeps only its plain form.
        if (payload->gzip.size() >= payload->plain.size())
            payload->gzip.clear();
    }
    return payload;
}

SharedPayload json_payload(const json::value& body, bool compress) {
    return make_payload("application/json", json::serialize(body), compress);
}

// Example: 404 with message "no such quest" gives {"error":{"code":"not_found","message":"no such
// quest","request_id":...}}.
std::string error_body(unsigned status, std::string_view message, std::string_view request_id) {
    return json::serialize(json::object{{"error", json::object{{"code", error_code(status)},
                                                               {"message", message},
                                                               {"request_id", request_id}}}});
}

} // namespace nox::service
