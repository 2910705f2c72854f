#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace nox::auth {

struct ServiceReply {
    long status = 0;
    std::string body;
};

struct HttpRequest {
    std::string method;
    std::string url;
    std::vector<std::string> headers; // "Name: value"; "Name:" removes a default header
    std::optional<std::string> body;
    long timeout_ms = 0;
};

// What the HTTP library (`libnox_http_transfer.so`, built from `transfer/` on libcurl) offers
// the core. libcurl and the TLS, LDAP, SSH and Kerberos libraries it links would take memory
// from the start in every session, most of which never call the service from the core.
struct HttpTransferModule {
    std::expected<ServiceReply, std::string> (*perform)(const HttpRequest& request);
};

inline constexpr char http_transfer_file[] = "libnox_http_transfer.so";
inline constexpr char http_transfer_entry[] = "nox_http_transfer_module";

// One exchange: the reply with its status, or the transport's failure (no connection, time-out,
// TLS) as text. Redirects are followed to HTTPS only; only HTTP and HTTPS are spoken. Loads the
// library on the first call. Safe from any thread.
std::expected<ServiceReply, std::string> perform_http(const HttpRequest& request);

} // namespace nox::auth
