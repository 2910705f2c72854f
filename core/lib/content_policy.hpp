#pragma once

#include <string>
#include <vector>

namespace nox {

struct ServiceOrigins {
    std::string account_base_url;              // the account service's base URL
    std::vector<std::string> gamedata_origins; // community game-data bases: data, then images
};

// The service addresses in effect: "NOX_API_URL" (every trailing "/" removed) and
// "NOX_GAMEDATA_ORIGINS" (data base, then image base, space separated) when set, else the build's.
ServiceOrigins configured_service_origins();

// A script for the top of every page that tells the interface these addresses and the system's
// language as the frozen object `window.__NOX_RUNTIME__` {apiUrl, gamedataUrl,
// gamedataImagesUrl, systemLanguage}.
std::string runtime_config_script(const ServiceOrigins& origins,
                                  const std::string& system_language);

// The Content-Security-Policy carried by every page of the interface.
std::string content_security_policy(const ServiceOrigins& origins);

} // namespace nox
