/*
 * Registers the two squad endpoints on the router. The POST route reads a JSON object body, takes
 * its `host_name` text member and creates a room, answering 201 with the lobby id, the one-time
 * join token, the host name and the expiry. The WebSocket route passes the `{lobby}` path
 * parameter and the `token` and `name` query values to `SquadRooms::join`. Any error from body
 * parsing, the name check or creation becomes the HTTP error unchanged. Both handlers capture
 * `rooms` by reference, so it must outlive the router.
 */
#include "squads/squad_routes.hpp"

#include "accounts/request_body.hpp"

namespace nox::service {

namespace json = boost::json;
using http_verb::verb;

void add_squad_routes(Router& router, SquadRooms& rooms) {
    router.add({verb::post, "/v1/squads", Access::anyone, false,
                [&rooms](const Request& request) -> std::expected<Answer, HttpError> {
                    auto body = body_object(request.body);
                    if (!body)
                        return std::unexpected(body.error());
                    auto host_name = text_member(*body, "host_name");
                    if (!host_name)
                        return std::unexpected(host_name.error());
                    auto created = rooms.create(*host_name);
                    if (!created)
                        return std::unexpected(created.error());
                    Answer answer = json_answer(json::object{{"lobby_id", created->lobby_id},
                                                             {"join_token", created->join_token},
                                                             {"host_name", created->host_name},
                                                             {"expires_at", created->expires_at}});
                    answer.status = 201;
                    // The body carries the join token, and `no-store` keeps HTTP caches from
                    // keeping a copy of it.
                    answer.headers.push_back({"Cache-Control", "no-store"});
                    return answer;
                }});
    router.add(WebSocketRoute{
        "/v1/squads/{lobby}/ws", Access::anyone,
        [&rooms](const Request& request, std::shared_ptr<WebSocketConnection> connection) {
            return rooms.join(request.parameters.at("lobby"), request.query_or("token"),
                              request.query_or("name"), std::move(connection));
        }});
}

} // namespace nox::service
