#pragma once

#include <boost/json.hpp>
#include <expected>
#include <string>
#include <string_view>

namespace nox::auth {

// Whether `method` on `path` is one of the few guide-administration requests the core forwards
// (the method compared in upper case, the path without its query).
bool allowed_guide_request(std::string_view method, std::string_view path);

// Forwards an allowed request with the session; answers the service's JSON unchanged.
std::expected<boost::json::value, std::string> send_guide_request(const std::string& method,
                                                                  const std::string& path,
                                                                  const boost::json::value& body);

} // namespace nox::auth
