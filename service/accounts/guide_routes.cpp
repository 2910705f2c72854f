/*
 * Binds the GuideDesk operations to six editor-only HTTP routes: list and mark-stale on the
 * collection path, and read, save, delete and audit on the per-guide path, whose {id} parameter is
 * passed through. Every handler wraps the desk's expected result with private_json_answer. Each
 * lambda keeps a reference to the desk, so the desk must outlive the router. The save and
 * mark-stale routes pass the authenticated principal's user_id as the editor that the store
 * records.
 */
#include "accounts/guide_desk.hpp"

namespace nox::service {

using http_verb::verb;

namespace {

using Result = std::expected<Answer, HttpError>;

} // namespace

void add_guide_administration_routes(Router& router, GuideDesk& desk) {
    constexpr const char* guides = "/internal/v1/admin/guides";
    const std::string one = std::string(guides) + "/{id}";
    router.add({verb::get, guides, Access::admin, false, [&desk](const Request& request) {
                    // An empty status query lists guides of every status.
                    const auto status = request.query_or("status");
                    return private_json_answer(desk.list(
                        status.empty() ? std::nullopt : std::optional<std::string>(status)));
                }});
    router.add({verb::post, std::string(guides) + "/mark-stale", Access::admin, false,
                [&desk](const Request& request) {
                    // An empty current_version is refused by mark_stale with 422.
                    return private_json_answer(desk.mark_stale(request.query_or("current_version"),
                                                               request.principal->user_id));
                }});
    router.add({verb::get, one, Access::admin, false, [&desk](const Request& request) {
                    return private_json_answer(desk.read(request.parameters.at("id")));
                }});
    router.add({verb::put, one, Access::admin, false, [&desk](const Request& request) {
                    // The raw request body goes to save, which checks its size before parsing it.
                    return private_json_answer(desk.save(request.parameters.at("id"), request.body,
                                                         request.principal->user_id));
                }});
    router.add({verb::delete_, one, Access::admin, false, [&desk](const Request& request) {
                    return private_json_answer(desk.remove(request.parameters.at("id")));
                }});
    router.add({verb::get, one + "/audit", Access::admin, false, [&desk](const Request& request) {
                    return private_json_answer(desk.audit(request.parameters.at("id")));
                }});
}

} // namespace nox::service
