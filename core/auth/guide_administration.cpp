/*
 * Gates and forwards the editorial guide-administration calls. allowed_guide_request accepts only
 * a few method and path shapes under the guides prefix, and send_guide_request checks it before
 * anything is sent. An allowed call goes through send_authenticated with the method upper-cased,
 * and it carries a body only when the given JSON is not null. A 403 becomes a role message, any
 * other status outside 200..299 becomes text with the status and the reply body, and a success is
 * parsed by json_body.
 */
#include "auth/guide_administration.hpp"

#include "auth/authenticated_request.hpp"
#include "support/ascii.hpp"
#include "support/utf8.hpp"

namespace nox::auth {

namespace json = boost::json;

namespace {

constexpr std::string_view guides_path = "/internal/v1/admin/guides";

} // namespace

bool allowed_guide_request(std::string_view method_text, std::string_view path) {
    // The fragments are searched for in the whole text, query included, before the query is cut
    // off.
    for (const std::string_view banned : {"..", "\\", "#", "://"})
        if (path.find(banned) != std::string_view::npos)
            return false;
    const std::string method = ascii_upper(method_text);
    path = path.substr(0, path.find('?'));
    if (path == guides_path)
        return method == "GET";
    const std::string prefix = std::string(guides_path) + "/";
    if (!path.starts_with(prefix))
        return false;
    const auto rest = path.substr(prefix.size());
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) {
        if (rest == "mark-stale")
            return method == "POST";
        return !rest.empty() && (method == "GET" || method == "PUT" || method == "DELETE");
    }
    const auto id = rest.substr(0, slash);
    // Beyond one segment, only "<id>/audit" with GET passes: ".../guides/7/audit" is allowed, but
    // ".../guides/7/audit/x" is not.
    return !id.empty() && id != "mark-stale" && rest.substr(slash + 1) == "audit" &&
           method == "GET";
}

std::expected<json::value, std::string>
send_guide_request(const std::string& method, const std::string& path, const json::value& body) {
    if (!allowed_guide_request(method, path))
        return std::unexpected("Unsupported admin guides request");
    const std::string upper = ascii_upper(method);
    auto reply = send_authenticated({upper, path, "Sign in with an editorial account",
                                     [&](const std::string&) -> std::optional<std::string> {
                                         if (body.is_null())
                                             return std::nullopt;
                                         return json::serialize(body);
                                     }});
    if (!reply)
        return std::unexpected(reply.error());
    if (reply->status == 403)
        return std::unexpected("Your account role does not permit guide administration");
    if (reply->status < 200 || reply->status > 299)
        return std::unexpected("Guide administration API returned " + status_text(reply->status) +
                               ": " + utf8_lossy(reply->body));
    return json_body(*reply);
}

} // namespace nox::auth
