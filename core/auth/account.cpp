/*
 * Signs the desktop in, up and out, and reads the signed-in account. sign_in and sign_up post the
 * credentials and device to the service without a token. They then validate the account in the
 * answer, store its access token as the session and return the account. profile sends the stored
 * token and treats a 401 as the end of that session. sign_out tells the service when it can and
 * always deletes the local session. parse_account rebuilds each account from three checked
 * members, and the stored session is the only state these calls share.
 */
#include "auth/account.hpp"

#include "auth/account_client.hpp"
#include "auth/session.hpp"

namespace nox::auth {

namespace json = boost::json;

namespace {

// The `Account` members the interface reads, or the parser's complaint.
std::expected<json::value, std::string> parse_account(const json::value& value) {
    const auto* object = value.if_object();
    if (!object)
        return std::unexpected("invalid type: expected struct Account");
    // email and display_name are checked in this order and the first fault wins, so an answer
    // lacking both complains about `email`; email_verified is checked after both.
    for (const char* name : {"email", "display_name"}) {
        const auto* member = object->if_contains(name);
        if (!member)
            return std::unexpected(std::string("missing field `") + name + "`");
        if (!member->is_string())
            return std::unexpected(std::string("invalid type for `") + name +
                                   "`: expected a string");
    }
    const auto* verified = object->if_contains("email_verified");
    if (!verified)
        return std::unexpected("missing field `email_verified`");
    if (!verified->is_bool())
        return std::unexpected("invalid type for `email_verified`: expected a boolean");
    // Only the three checked members are copied, so anything else the service adds never reaches
    // the interface; at() cannot throw because the loop above found both names.
    return json::object{{"email", object->at("email")},
                        {"display_name", object->at("display_name")},
                        {"email_verified", *verified}};
}

std::expected<json::value, std::string> open_session(std::string_view path, json::object body) {
    auto client = AccountClient::create();
    if (!client)
        return std::unexpected(client.error());
    auto reply = client->send("POST", path, std::nullopt, json::serialize(body));
    if (!reply)
        return std::unexpected(reply.error());
    // The two statuses the user can act on get their own text before the generic range check; any
    // other non-2xx, such as 422, becomes "Account API returned 422 Unprocessable Entity".
    if (reply->status == 401)
        return std::unexpected("Invalid email or password");
    if (reply->status == 409)
        return std::unexpected("An account with this email already exists");
    if (reply->status < 200 || reply->status > 299)
        return std::unexpected("Account API returned " + status_text(reply->status));
    auto answer = json_body(*reply);
    if (!answer)
        return std::unexpected(answer.error());
    // A non-object answer leaves both pointers null and is reported as a missing `access_token`,
    // since the token is checked first.
    const auto* object = answer->if_object();
    const auto* token = object ? object->if_contains("access_token") : nullptr;
    const auto* account = object ? object->if_contains("account") : nullptr;
    if (!token || !token->is_string())
        return std::unexpected("missing field `access_token`");
    if (!account)
        return std::unexpected("missing field `account`");
    // The account is validated before the token is stored, so an answer with a malformed account
    // leaves the user signed out.
    auto parsed = parse_account(*account);
    if (!parsed)
        return parsed;
    // A failed store fails the whole call even though the service has already opened a session.
    if (auto stored = store_session(token->as_string()); !stored)
        return std::unexpected(stored.error());
    return parsed;
}

json::object credentials_body(const std::string& email, const std::string& password,
                              const DesktopDevice& device) {
    return {{"email", email},
            {"password", password},
            {"device_id", device.id},
            {"device_name", device.name}};
}

} // namespace

std::expected<json::value, std::string>
sign_in(const std::string& email, const std::string& password, const DesktopDevice& device) {
    return open_session("/v1/account/desktop/login", credentials_body(email, password, device));
}

std::expected<json::value, std::string> sign_up(const std::string& email,
                                                const std::string& password,
                                                const std::string& display_name,
                                                const DesktopDevice& device) {
    auto body = credentials_body(email, password, device);
    body["display_name"] = display_name;
    return open_session("/v1/account/desktop/signup", std::move(body));
}

std::expected<json::value, std::string> profile() {
    const auto token = read_session();
    // No stored token is not an error: the answer is JSON null and nothing is sent, so callers can
    // tell "signed out" from a failure.
    if (!token)
        return nullptr;
    auto client = AccountClient::create();
    if (!client)
        return std::unexpected(client.error());
    auto reply = client->send("GET", "/v1/account/me", token, std::nullopt);
    if (!reply)
        return std::unexpected(reply.error());
    // A 401 means the service no longer accepts the token: the local session is deleted and the
    // answer is null, as when never signed in; a failed deletion is reported instead.
    if (reply->status == 401) {
        if (auto deleted = delete_session(); !deleted)
            return std::unexpected(deleted.error());
        return nullptr;
    }
    // Other failures, such as a 503, are errors but keep the session.
    if (reply->status < 200 || reply->status > 299)
        return std::unexpected("Account API returned " + status_text(reply->status));
    auto answer = json_body(*reply);
    if (!answer)
        return answer;
    return parse_account(*answer);
}

std::expected<void, std::string> sign_out() {
    // Without a stored token nothing is sent; a refused base URL also skips the request silently,
    // because create's error is dropped here.
    if (const auto token = read_session()) {
        // The service's answer does not matter: the local session ends either way.
        if (auto client = AccountClient::create())
            (void)client->send("POST", "/v1/account/logout", token, std::nullopt);
    }
    return delete_session();
}

} // namespace nox::auth
