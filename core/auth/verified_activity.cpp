/*
 * Reports a verified game achievement to the account service. send_verified_activity refuses any
 * kind but the two listed, then posts a JSON object. Its evidence_hash is computed inside the body
 * callback, from the token that send_authenticated passes in, so the hash is built from the
 * session actually used for the request. A status outside 200..299 becomes text with the status
 * only.
 */
#include "auth/verified_activity.hpp"

#include "auth/authenticated_request.hpp"

#include <glib.h>
#include <memory>

namespace nox::auth {

namespace json = boost::json;

std::string evidence_hash(std::string_view token, std::string_view kind, std::string_view entity_id,
                          std::uint32_t value, std::int64_t occurred_at) {
    // For example, token "t", kind "player_level", entity "e", value 5 and time 100 give the
    // hashed text "t:player_level:e:5:100".
    std::string text(token);
    text.append(":").append(kind).append(":").append(entity_id);
    text.append(":").append(std::to_string(value)).append(":").append(std::to_string(occurred_at));
    // GLib returns a newly allocated hexadecimal string; the unique_ptr frees it after it has been
    // copied into the returned std::string.
    std::unique_ptr<gchar, decltype(&g_free)> digest(
        g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(text.data()),
                                    text.size()),
        &g_free);
    return digest.get();
}

std::expected<json::value, std::string> send_verified_activity(const std::string& kind,
                                                               const std::string& entity_id,
                                                               std::uint32_t value,
                                                               std::int64_t occurred_at) {
    if (kind != "quest_completed" && kind != "player_level")
        return std::unexpected("Unsupported verified activity kind");
    auto reply = send_authenticated(
        {"POST", "/v1/account/verified-activity", "Sign in before sending verified activity",
         [&](const std::string& token) -> std::optional<std::string> {
             return json::serialize(json::object{
                 {"kind", kind},
                 {"entity_id", entity_id},
                 {"value", value},
                 {"occurred_at", occurred_at},
                 {"evidence_hash", evidence_hash(token, kind, entity_id, value, occurred_at)}});
         }});
    if (!reply)
        return std::unexpected(reply.error());
    if (reply->status < 200 || reply->status > 299)
        return std::unexpected("Verified activity API returned " + status_text(reply->status));
    return json_body(*reply);
}

} // namespace nox::auth
