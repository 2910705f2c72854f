/*
 * Checks and records an activity event a signed-in player reports. Every member of the body is
 * read and range-checked first, then an evidence hash bound to the request's bearer token is
 * recomputed and compared, the account is looked up, and the event is stored. A repeat the store
 * refuses is still accepted, with duplicate set.
 */
#include "accounts/accounts.hpp"
#include "accounts/request_body.hpp"

#include <fmt/format.h>
#include <limits>

namespace nox::service {

namespace json = boost::json;

namespace {

// Longest entity_id taken for a quest completion; player_level events are not held to it.
constexpr std::size_t max_entity_id_bytes = 200;
// An event may be reported late (the app was offline), never from the future beyond clock skew.
constexpr std::int64_t allowed_clock_skew_seconds = 24 * 3600;

// Takes a signed integer in [low, high], or an unsigned one no greater than high when low is at
// most zero. Fractions, strings, a missing member and out-of-range numbers all give the same 422
// naming the range.
std::expected<std::int64_t, HttpError> whole_member(const json::object& body, std::string_view name,
                                                    std::int64_t low, std::int64_t high) {
    const auto* value = body.if_contains(name);
    if (value && value->is_int64() && value->as_int64() >= low && value->as_int64() <= high)
        return value->as_int64();
    if (value && value->is_uint64() && value->as_uint64() <= static_cast<std::uint64_t>(high) &&
        low <= 0)
        return static_cast<std::int64_t>(value->as_uint64());
    return std::unexpected(
        HttpError{422, fmt::format("{} must be a whole number from {} to {}", name, low, high)});
}

} // namespace

std::expected<json::value, HttpError>
Accounts::record_verified_activity(std::string_view user_id, std::string_view authorization,
                                   const json::object& body) {
    auto kind = text_member(body, "kind");
    auto entity_id = text_member(body, "entity_id");
    auto evidence = text_member(body, "evidence_hash");
    // The value must fit an unsigned 32-bit number: 0 to 4294967295.
    auto value = whole_member(body, "value", 0, std::numeric_limits<std::uint32_t>::max());
    // The upper bound moves with the clock: at now_() = T, a report at T + 86400 passes and one at
    // T + 86401 is refused.
    auto occurred_at = whole_member(body, "occurred_at", 0, now_() + allowed_clock_skew_seconds);
    // All five members are read before any is judged, and the first failure in this fixed order
    // decides the 422, so a bad kind is reported before a bad entity_id.
    for (const auto* problem :
         {kind ? nullptr : &kind.error(), entity_id ? nullptr : &entity_id.error(),
          evidence ? nullptr : &evidence.error(), value ? nullptr : &value.error(),
          occurred_at ? nullptr : &occurred_at.error()})
        if (problem)
            return std::unexpected(*problem);
    if (*kind != "quest_completed" && *kind != "player_level")
        return std::unexpected(HttpError{422, "kind must be quest_completed or player_level"});
    // Only quest completions must name an entity; a player_level event may send an empty
    // entity_id.
    if (*kind == "quest_completed" &&
        (entity_id->empty() || entity_id->size() > max_entity_id_bytes))
        return std::unexpected(HttpError{422, "entity_id must name the quest"});
    // The hash is recomputed over the bearer token, kind, entity id, value and time joined by
    // colons, so evidence made under another session, or for other numbers, does not match.
    const auto token = bearer_token(authorization);
    const auto expected =
        sha256_hex(fmt::format("{}:{}:{}:{}:{}", token, *kind, *entity_id, *value, *occurred_at));
    if (*evidence != expected)
        return std::unexpected(HttpError{422, "evidence_hash does not match this session"});
    // A failing lookup and a missing account differ: the first maps through store_failure, the
    // second asks the client to sign in again.
    auto account = store_.find_account(user_id);
    if (!account)
        return std::unexpected(store_failure(account.error()));
    if (!*account)
        return std::unexpected(HttpError{401, "Session expired. Sign in again"});
    // The store answers whether it added the event; false is reported as accepted with duplicate
    // true, not as an error.
    auto added = store_.add_verified_activity(
        {(*account)->id, *kind, *entity_id, *value, *occurred_at, *evidence, now_()});
    if (!added)
        return std::unexpected(store_failure(added.error()));
    return json::object{{"accepted", true}, {"duplicate", !*added}};
}

} // namespace nox::service
