#pragma once

#include "auth/account_client.hpp"

#include <functional>

namespace nox::auth {

// An exchange that needs the session. Without one it fails with `signed_out_text` and sends
// nothing. `body` makes the JSON body from the token (null for none). A 401 deletes the session
// and fails with "Session expired. Sign in again" (or with the deletion's error); any other
// answer is returned for the caller to read.
struct AuthenticatedRequest {
    std::string_view method;
    std::string_view path;
    std::string_view signed_out_text;
    std::function<std::optional<std::string>(const std::string& token)> body;
};

std::expected<ServiceReply, std::string> send_authenticated(const AuthenticatedRequest& request);

} // namespace nox::auth
