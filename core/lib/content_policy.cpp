#include "lib/content_policy.hpp"

#include "auth/account_client.hpp"

#include <boost/json.hpp>
#include <cstdlib>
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

// "scheme://host:port" of a URL; empty when it is not an absolute URL.
std::string origin_of(const std::string& url) {
    std::string scheme;
    const auto host = host_of(url, scheme);
    return host.empty() ? std::string() : scheme + "://" + host;
}

const char* environment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

} // namespace

ServiceOrigins configured_service_origins() {
    ServiceOrigins origins{auth::account_base_url(), {}};
    std::istringstream words(environment("NOX_GAMEDATA_ORIGINS", NOX_BUILD_GAMEDATA_ORIGINS));
    for (std::string origin; words >> origin;)
        origins.gamedata_origins.push_back(origin);
    return origins;
}

std::string runtime_config_script(const ServiceOrigins& origins,
                                  const std::string& system_language) {
    const auto& bases = origins.gamedata_origins;
    const boost::json::object runtime{
        {"apiUrl", origins.account_base_url},
        {"gamedataUrl", bases.empty() ? "" : bases[0]},
        {"gamedataImagesUrl", bases.size() < 2 ? (bases.empty() ? "" : bases[0]) : bases[1]},
        {"systemLanguage", system_language}};
    // JSON text is a JavaScript expression: the addresses are data, never script.
    return "window.__NOX_RUNTIME__ = Object.freeze(" + boost::json::serialize(runtime) + ");";
}

std::string content_security_policy(const ServiceOrigins& origins) {
    // Captured frames are fetched as bytes too: a stored picture is read without decoding.
    std::string connect = "'self' ipc: ipc://localhost asset: asset://localhost http://127.0.0.1:* "
                          "http://localhost:*";
    // Pictures from any HTTPS source; a plain-HTTP service (a local one) is named.
    std::string images = "'self' asset: asset://localhost data: blob: https:";
    std::string scheme;
    if (const auto host = host_of(origins.account_base_url, scheme); !host.empty()) {
        const bool secure = scheme == "https";
        connect += (secure ? " https://" : " http://") + host;
        connect += (secure ? " wss://" : " ws://") + host;
        if (!secure)
            images += " http://" + host;
    }
    for (const auto& base : origins.gamedata_origins) {
        const auto origin = origin_of(base);
        if (origin.empty() || connect.find(" " + origin) != std::string::npos)
            continue;
        connect += " " + origin;
        if (!origin.starts_with("https://"))
            images += " " + origin;
    }
    return "default-src 'self'; "
           "script-src 'self'; "
           "style-src 'self' 'unsafe-inline'; "
           "img-src " +
           images +
           "; "
           "connect-src " +
           connect +
           "; "
           "font-src 'self' data:; "
           "object-src 'none'; frame-src 'none'; base-uri 'none'; form-action 'none'";
}

} // namespace nox
