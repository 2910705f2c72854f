#include "sync/cloud_sync.hpp"

namespace nox::service {

using http_verb::verb;

namespace {

using Result = std::expected<Answer, HttpError>;

Result private_answer(std::expected<boost::json::value, HttpError> result) {
    if (!result)
        return std::unexpected(result.error());
    Answer out = json_answer(*result);
    out.headers.push_back({"Cache-Control", "no-store"});
    return out;
}

} // namespace

void add_sync_routes(Router& router, CloudSync& sync) {
    router.add({verb::post, "/v1/account/sync", Access::session, false,
                [&sync](const Request& request) -> Result {
                    return private_answer(sync.exchange(request.principal->user_id, request.body));
                }});
    router.add({verb::get, "/v1/account/desktop-state", Access::session, false,
                [&sync](const Request& request) -> Result {
                    return private_answer(sync.desktop_state(request.principal->user_id));
                }});
    router.add({verb::put, "/v1/account/desktop-state", Access::session, false,
                [&sync](const Request& request) -> Result {
                    return private_answer(
                        sync.put_desktop_state(request.principal->user_id, request.body));
                }});
}

} // namespace nox::service
