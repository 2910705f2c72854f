#pragma once

#include <boost/json.hpp>
#include <expected>
#include <string>

namespace nox::auth {

// This installation as the service knows it (the interface makes it).
struct DesktopDevice {
    std::string id;
    std::string name;
};

inline constexpr std::string_view session_expired_text = "Session expired. Sign in again";

// The four account exchanges with the service. Each builds its own client, reads the session
// at its start and answers the `Account` object ({email, display_name, email_verified}) or
// an error text for the interface.
std::expected<boost::json::value, std::string>
sign_in(const std::string& email, const std::string& password, const DesktopDevice& device);
std::expected<boost::json::value, std::string> sign_up(const std::string& email,
                                                       const std::string& password,
                                                       const std::string& display_name,
                                                       const DesktopDevice& device);
// Null when signed out, also when the service says the session is no longer valid.
std::expected<boost::json::value, std::string> profile();
// Always ends signed out; the service is told when it can be reached.
std::expected<void, std::string> sign_out();

} // namespace nox::auth
