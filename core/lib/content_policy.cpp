#include "lib/content_policy.hpp"

#include <sstream>

namespace nox {

namespace {

// "https://host:port/path" -> "host:port"; empty when the text is not an absolute URL.
std::string host_of(const std::string& url, std::string& scheme) {
    const auto colon = url.find("://");
    if (colon == std::string::npos)
        return {};
    scheme = url.substr(0, colon);
    const auto start = colon + 3;
    const auto end = url.find_first_of("/?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace

ServiceOrigins configured_service_origins() {
    ServiceOrigins origins{NOX_BUILD_API_URL, {}};
    std::istringstream words(NOX_BUILD_GAMEDATA_ORIGINS);
    for (std::string origin; words >> origin;)
        origins.gamedata_origins.push_back(origin);
    return origins;
}

std::string content_security_policy(const ServiceOrigins& origins) {
    std::string connect = "'self' ipc: ipc://localhost http://127.0.0.1:* http://localhost:*";
    std::string scheme;
    if (const auto host = host_of(origins.account_base_url, scheme); !host.empty()) {
        const bool secure = scheme == "https";
        connect += (secure ? " https://" : " http://") + host;
        connect += (secure ? " wss://" : " ws://") + host;
    }
    for (const auto& origin : origins.gamedata_origins)
        connect += " " + origin;
    return "default-src 'self'; "
           "script-src 'self'; "
           "style-src 'self' 'unsafe-inline'; "
           "img-src 'self' asset: asset://localhost data: blob: https:; "
           "connect-src " +
           connect +
           "; "
           "font-src 'self' data:; "
           "object-src 'none'; frame-src 'none'; base-uri 'none'; form-action 'none'";
}

} // namespace nox
