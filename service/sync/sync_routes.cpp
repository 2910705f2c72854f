/*
 * Registers three session-access sync endpoints; each lambda passes the principal's user id, and
 * the body where there is one, to `CloudSync` and wraps the result with `private_json_answer`. The
 * lambdas hold `sync` by reference, so it must outlive the router.
 */
#include "sync/cloud_sync.hpp"

namespace nox::service {

using http_verb::verb;

namespace {

using Result = std::expected<Answer, HttpError>;

} // namespace

void add_sync_routes(Router& router, CloudSync& sync) {
    // The two routes that take a body use the sync request limit, so other paths keep their own
    // limits.
    const auto body_bytes = sync.limits().request_bytes;
    router.add({verb::post,
                "/v1/account/sync",
                Access::session,
                false,
                [&sync](const Request& request) -> Result {
                    return private_json_answer(
                        sync.exchange(request.principal->user_id, request.body));
                },
                {},
                body_bytes});
    router.add({verb::get, "/v1/account/desktop-state", Access::session, false,
                [&sync](const Request& request) -> Result {
                    return private_json_answer(sync.desktop_state(request.principal->user_id));
                }});
    // The whole-state copy carries every store at once.
    router.add({verb::put,
                "/v1/account/desktop-state",
                Access::session,
                false,
                [&sync](const Request& request) -> Result {
                    return private_json_answer(
                        sync.put_desktop_state(request.principal->user_id, request.body));
                },
                {},
                body_bytes});
}

} // namespace nox::service
