#pragma once

#include <string>
#include <vector>

namespace nox {

struct ServiceOrigins {
    std::string account_base_url;              // the account service's base URL
    std::vector<std::string> gamedata_origins; // community game-data origins (HTTPS)
};

// The build's service origins.
ServiceOrigins configured_service_origins();

// The Content-Security-Policy carried by every page of the interface.
std::string content_security_policy(const ServiceOrigins& origins);

} // namespace nox
