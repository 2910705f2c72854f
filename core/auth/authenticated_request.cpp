/*
 * Runs one exchange under the stored session. The token is read first, so nothing is sent without
 * one, and the caller's body function gets that token. A refused base URL fails without touching
 * the session. A 401 deletes the session and answers the expiry text; any other reply goes back
 * unread.
 */
#include "auth/authenticated_request.hpp"

#include "auth/account.hpp"
#include "auth/session.hpp"

namespace nox::auth {

std::expected<ServiceReply, std::string> send_authenticated(const AuthenticatedRequest& request) {
    const auto token = read_session();
    if (!token)
        return std::unexpected(std::string(request.signed_out_text));
    auto client = AccountClient::create();
    if (!client)
        return std::unexpected(client.error());
    auto reply = client->send(request.method, request.path, token,
                              request.body ? request.body(*token) : std::nullopt);
    if (!reply)
        return reply;
    if (reply->status == 401) {
        if (auto deleted = delete_session(); !deleted)
            return std::unexpected(deleted.error());
        return std::unexpected(std::string(session_expired_text));
    }
    return reply;
}

} // namespace nox::auth
