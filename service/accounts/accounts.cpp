/*
 * Validates sign-up and sign-in input, enforces failed-attempt limits, and issues and checks
 * bearer sessions, with all state in the AccountStore. Sign-up and sign-in both end in
 * open_session, which stores only the token's hash and returns the token once. authenticate later
 * finds the account by hashing the presented token the same way. The e-mail key looks up accounts
 * and also serves as the principal's user id that profile reads. Store errors reach clients as 503
 * through store_failure, while set_role returns the store's text as is.
 */
#include "accounts/accounts.hpp"

#include "support/ascii.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace nox::service {

namespace json = boost::json;

namespace {

constexpr std::size_t max_email_bytes = 254;
constexpr std::size_t min_password_bytes = 8;
constexpr std::size_t max_password_bytes = 1024;
constexpr std::size_t max_display_name_characters = 64;
constexpr std::size_t max_device_field_bytes = 200;

// Counts UTF-8 code points by skipping continuation bytes (top bits 10). For example, "Zoë" is
// four bytes but three characters.
std::size_t characters(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Strips spaces, tabs, CR and LF from both ends. For "  Ann \n", first is 2 and last is 4, which
// gives "Ann". Text made only of whitespace gives an empty view.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Checks shape only: at most 254 bytes, no byte at or below space, no DEL, and exactly one '@'
// with something on each side. "a@b" passes, while "@b", "a@" and "a@b@c" fail. Bytes from 0x80 up
// pass.
bool plausible_email(std::string_view email) {
    if (email.size() > max_email_bytes)
        return false;
    if (std::any_of(email.begin(), email.end(),
                    [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7F; }))
        return false;
    const auto at = email.find('@');
    return at != std::string_view::npos && at > 0 && at + 1 < email.size() &&
           email.find('@', at + 1) == std::string_view::npos;
}

std::optional<HttpError> device_problem(const Device& device) {
    // The id must be 1 to 200 bytes. The name may be empty but no longer than 200 bytes.
    if (device.id.empty() || device.id.size() > max_device_field_bytes ||
        device.name.size() > max_device_field_bytes)
        return HttpError{422, "device_id and device_name must be short texts"};
    return std::nullopt;
}

// Holds only client-visible fields; the hash, role and id stay out.
json::object account_json(const AccountRecord& account) {
    return {{"email", account.email},
            {"display_name", account.display_name},
            {"email_verified", account.email_verified}};
}

} // namespace

HttpError store_failure(const std::string& text) {
    // The detail goes to the operator; the caller learns only that the store failed.
    fmt::print(stderr, "nox-service: account store: {}\n", text);
    return HttpError{503, "account storage unavailable"};
}

std::string_view bearer_token(std::string_view authorization) {
    constexpr std::string_view scheme = "Bearer ";
    // The scheme is matched case-insensitively and needs at least one byte after it. "Bearer "
    // alone gives an empty token, and "bearer  abc " gives "abc".
    if (authorization.size() <= scheme.size() ||
        ascii_lower(authorization.substr(0, scheme.size())) != ascii_lower(scheme))
        return {};
    return trimmed(authorization.substr(scheme.size()));
}

std::string email_key(std::string_view email) {
    return ascii_lower(email);
}

Accounts::Accounts(AccountStore& store, AccountSettings settings, std::function<std::int64_t()> now)
    : store_(store), settings_(settings), now_(std::move(now)),
      unknown_account_hash_(hash_password("no account has this password", settings.hashing)) {}

std::expected<json::value, HttpError> Accounts::sign_up(std::string_view email,
                                                        std::string_view password,
                                                        std::string_view display_name,
                                                        const Device& device) {
    if (!plausible_email(email))
        return std::unexpected(HttpError{422, "email is not a usable e-mail address"});
    // Password length is counted in bytes, not characters.
    if (password.size() < min_password_bytes || password.size() > max_password_bytes)
        return std::unexpected(HttpError{422, fmt::format("password must have {} to {} bytes",
                                                          min_password_bytes, max_password_bytes)});
    // The name is trimmed before counting and stored trimmed, so "  A " counts as one character
    // and is refused.
    const auto name = trimmed(display_name);
    if (characters(name) < 2 || characters(name) > max_display_name_characters)
        return std::unexpected(
            HttpError{422, fmt::format("display_name must have 2 to {} characters",
                                       max_display_name_characters)});
    if (auto problem = device_problem(device))
        return std::unexpected(*problem);
    // The e-mail is kept as typed beside its lower-cased key. The hash is computed before the
    // store can report a duplicate, so a taken e-mail still costs one hash.
    auto created =
        store_.create_account({std::string(email), email_key(email), std::string(name),
                               hash_password(password, settings_.hashing), "member", now_()});
    if (!created)
        return std::unexpected(store_failure(created.error()));
    if (!*created)
        return std::unexpected(HttpError{409, "An account with this email already exists"});
    return open_session(**created, device);
}

std::expected<json::value, HttpError> Accounts::sign_in(std::string_view email,
                                                        std::string_view password,
                                                        const Device& device,
                                                        std::string_view address) {
    if (auto problem = device_problem(device))
        return std::unexpected(*problem);
    const auto now = now_();
    // With the default 900-second window, only failures from the last fifteen minutes count.
    const auto since = now - settings_.limits.window_seconds;
    const std::string account_key = "account:" + email_key(email);
    const std::string address_key = "address:" + std::string(address);
    // Both counts are checked before any hashing, and the test is >=. With per_account at 5, the
    // sixth try after five failures gets 429 even with the right password. An address over its
    // limit blocks every e-mail sent from it.
    for (const auto& [key, limit] : {std::pair{&account_key, settings_.limits.per_account},
                                     std::pair{&address_key, settings_.limits.per_address}}) {
        auto failures = store_.failures_since(*key, since);
        if (!failures)
            return std::unexpected(store_failure(failures.error()));
        if (*failures >= limit)
            return std::unexpected(
                HttpError{429, "too many failed sign-in attempts; try again later"});
    }
    auto account = store_.find_account(email_key(email));
    if (!account)
        return std::unexpected(store_failure(account.error()));
    // An unknown e-mail costs the same hash as a known one, so timing does not tell them apart.
    const bool matches = *account ? password_matches((*account)->password_hash, password)
                                  : (password_matches(unknown_account_hash_, password), false);
    if (!matches) {
        // A failure counts against both keys, and each add also drops that key's entries older
        // than the window.
        for (const auto* key : {&account_key, &address_key})
            if (auto added = store_.add_failure(*key, now, since); !added)
                return std::unexpected(store_failure(added.error()));
        return std::unexpected(HttpError{401, "Invalid email or password"});
    }
    // Success clears only the account's count; the address keeps its failures.
    if (auto cleared = store_.clear_failures(account_key); !cleared)
        return std::unexpected(store_failure(cleared.error()));
    return open_session(**account, device);
}

std::expected<json::value, HttpError> Accounts::open_session(const AccountRecord& account,
                                                             const Device& device) {
    // The token goes back to the client only in this answer; the store sees just its hash.
    auto token = new_session_token();
    const auto now = now_();
    // Expiry counts from this second clock reading. With the default thirty days, it is now +
    // 2,592,000.
    if (auto added = store_.add_session({session_token_hash(token), account.id, device.id,
                                         device.name, now, now + settings_.session_seconds});
        !added)
        return std::unexpected(store_failure(added.error()));
    return json::object{{"access_token", std::move(token)}, {"account", account_json(account)}};
}

std::expected<void, HttpError> Accounts::sign_out(std::string_view authorization) {
    const auto token = bearer_token(authorization);
    // Reports an error only when the store fails. A token without a session gets no separate
    // answer.
    if (auto revoked = store_.revoke_session(session_token_hash(token), now_()); !revoked)
        return std::unexpected(store_failure(revoked.error()));
    return {};
}

std::expected<Principal, HttpError> Accounts::authenticate(std::string_view authorization,
                                                           Access access) {
    const auto token = bearer_token(authorization);
    // A missing or malformed header is refused without touching the store.
    if (token.empty())
        return std::unexpected(HttpError{401, "sign-in required"});
    auto account = store_.session_account(session_token_hash(token), now_());
    if (!account)
        return std::unexpected(store_failure(account.error()));
    if (!*account)
        return std::unexpected(HttpError{401, "Session expired. Sign in again"});
    const auto& record = **account;
    // Only Access::admin checks the role, and editor is enough for it. Every other level accepts
    // any live session.
    if (access == Access::admin && record.role != "editor" && record.role != "admin")
        return std::unexpected(HttpError{403, "role not permitted"});
    return Principal{email_key(record.email), record.role};
}

std::expected<json::value, HttpError> Accounts::profile(std::string_view user_id) {
    auto account = store_.find_account(user_id);
    if (!account)
        return std::unexpected(store_failure(account.error()));
    // An account removed after its session was checked is answered like an expired session.
    if (!*account)
        return std::unexpected(HttpError{401, "Session expired. Sign in again"});
    return account_json(**account);
}

std::expected<void, std::string> Accounts::set_role(std::string_view email, std::string_view role,
                                                    std::string_view password_for_new_account) {
    if (role != "member" && role != "editor" && role != "admin")
        return std::unexpected("the role must be member, editor or admin");
    // An existing account only has its role changed, and `password_for_new_account` is then
    // ignored.
    auto changed = store_.set_role(email_key(email), role);
    if (!changed)
        return std::unexpected(changed.error());
    if (*changed)
        return {};
    // A new account's password has a minimum length here but no maximum.
    if (!plausible_email(email) || password_for_new_account.size() < min_password_bytes)
        return std::unexpected(fmt::format(
            "there is no account for {}; a new one needs a usable e-mail and a password of at "
            "least {} bytes",
            email, min_password_bytes));
    auto created = store_.create_account(
        {std::string(email), email_key(email), std::string(email.substr(0, email.find('@'))),
         hash_password(password_for_new_account, settings_.hashing), std::string(role), now_()});
    if (!created)
        return std::unexpected(created.error());
    return {};
}

} // namespace nox::service
