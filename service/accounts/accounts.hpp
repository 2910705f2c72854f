#pragma once

#include "accounts/account_store.hpp"
#include "accounts/credentials.hpp"
#include "accounts/hashing_pool.hpp"
#include "http/router.hpp"

#include <boost/json.hpp>
#include <functional>

namespace nox::service {

// How many failed sign-ins within the window stop further attempts, counted in the store.
struct SignInLimits {
    std::int64_t per_account = 5;
    std::int64_t per_address = 30;
    std::int64_t window_seconds = 15 * 60;
};

struct AccountSettings {
    PasswordHashing hashing = PasswordHashing::interactive();
    SignInLimits limits;
    std::int64_t session_seconds = 30 * 24 * 3600;
};

struct Device {
    std::string id;
    std::string name;
};

// The account half of the service: sign-up, sign-in, sessions and roles.
class Accounts {
  public:
    Accounts(AccountStore& store, AccountSettings settings, std::function<std::int64_t()> now);

    // {access_token, account}. 409 for a taken e-mail, 422 for unusable fields.
    std::expected<boost::json::value, HttpError> sign_up(std::string_view email,
                                                         std::string_view password,
                                                         std::string_view display_name,
                                                         const Device& device);
    // {access_token, account}. 401 for a wrong pair, 429 once the failures reach a limit.
    std::expected<boost::json::value, HttpError> sign_in(std::string_view email,
                                                         std::string_view password,
                                                         const Device& device,
                                                         std::string_view address);
    // Revokes the session of the request's bearer token.
    std::expected<void, HttpError> sign_out(std::string_view authorization);

    // The account of a bearer token, as the server's authenticator: 401 without a live
    // session, 403 when `access` needs an editorial role the account does not have.
    std::expected<Principal, HttpError> authenticate(std::string_view authorization, Access access);
    std::expected<boost::json::value, HttpError> profile(std::string_view user_id);

    // Records a game achievement the desktop app saw; its evidence hash must be the one made
    // with the request's own session token.
    std::expected<boost::json::value, HttpError>
    record_verified_activity(std::string_view user_id, std::string_view authorization,
                             const boost::json::object& body);

    // Creates the account when missing (with `password`), then gives it `role`.
    std::expected<void, std::string> set_role(std::string_view email, std::string_view role,
                                              std::string_view password_for_new_account);

  private:
    std::expected<boost::json::value, HttpError> open_session(const AccountRecord& account,
                                                              const Device& device);

    AccountStore& store_;
    AccountSettings settings_;
    std::function<std::int64_t()> now_;
    std::string unknown_account_hash_; // verified against when no account matches
};

// The token of an "Authorization: Bearer ..." header; empty when there is none.
std::string_view bearer_token(std::string_view authorization);

// A failure of the account store as callers see it (503); the detail goes to the service's log.
HttpError store_failure(const std::string& text);

// The e-mail folded for comparison: ASCII letters in lower case, the rest as typed.
std::string email_key(std::string_view email);

// The account paths: sign-up, sign-in, profile and sign-out. Sign-up and sign-in hash
// passwords on `hashing`.
void add_account_routes(Router& router, Accounts& accounts, HashingPool& hashing);

// The bearer-token check the server runs for paths that need a session or a role.
Authenticator account_authenticator(Accounts& accounts);

} // namespace nox::service
