#include "routes.hpp"

#include "knowledge/map_picture.hpp"
#include "knowledge/quest_graph.hpp"

#include <array>

namespace nox::service {

namespace json = boost::json;

namespace {

constexpr std::string_view product_version = "3.4.2";
constexpr int api_schema_version = 1;

std::expected<std::string, HttpError> choice(const Request& request, const std::string& name,
                                             std::initializer_list<std::string_view> allowed) {
    const auto value = request.query_or(name, std::string(*allowed.begin()));
    for (const auto option : allowed)
        if (value == option)
            return value;
    return std::unexpected(HttpError{422, name + " must be one of the supported values"});
}

std::expected<std::string, HttpError> language(const Request& request) {
    return choice(request, "lang", {"en", "ru", "zh"});
}
std::expected<std::string, HttpError> game_mode(const Request& request) {
    return choice(request, "mode", {"regular", "pve"});
}

Answer cached_answer(SharedPayload payload) {
    return {200, std::move(payload), {{"Cache-Control", "public, max-age=60"}}};
}

} // namespace

void add_public_routes(Router& router, const KnowledgeHolder& holder, Clock now) {
    (void)now;
    router.add({http_verb::verb::get, "/ready", Access::anyone, false,
                [&holder](const Request&) -> std::expected<Answer, HttpError> {
                    const auto knowledge = holder.get();
                    return Answer{
                        200,
                        knowledge->cached(
                            "ready",
                            [&] {
                                return json_payload(json::object{
                                    {"status", "ready"},
                                    {"service", "nox-service"},
                                    {"product_version", product_version},
                                    {"api_schema_version", api_schema_version},
                                    {"knowledge",
                                     json::object{{"revision", knowledge->revision()},
                                                  {"source", knowledge->world().info.source},
                                                  {"quests", knowledge->world().quests.size()},
                                                  {"items", knowledge->world().items.size()},
                                                  {"fallback_available", true}}}});
                            }),
                        {{"Cache-Control", "no-store"}}};
                }});

    router.add({http_verb::verb::get, "/v1/knowledge/quests/graph", Access::anyone, false,
                [&holder](const Request& request) -> std::expected<Answer, HttpError> {
                    const auto lang = language(request);
                    if (!lang)
                        return std::unexpected(lang.error());
                    const auto mode = game_mode(request);
                    if (!mode)
                        return std::unexpected(mode.error());
                    const auto knowledge = holder.get();
                    return cached_answer(knowledge->cached("graph/" + *lang + "/" + *mode, [&] {
                        return json_payload(quest_graph(*knowledge, *lang, *mode), true);
                    }));
                }});

    router.add({http_verb::verb::get, "/v1/guides", Access::anyone, false,
                [&holder](const Request& request) -> std::expected<Answer, HttpError> {
                    const auto lang = language(request);
                    if (!lang)
                        return std::unexpected(lang.error());
                    const auto task = request.query_or("task_id");
                    if (task.empty() || task.size() > 160)
                        return std::unexpected(HttpError{422, "task_id is required"});
                    return json_answer(quest_guides(*holder.get(), task, *lang));
                }});

    router.add({http_verb::verb::get, "/v1/knowledge/maps/{name}/svg", Access::anyone, true,
                [&holder](const Request& request) -> std::expected<Answer, HttpError> {
                    const auto knowledge = holder.get();
                    const auto& name = request.parameters.at("name");
                    const auto* map = knowledge->find_map(name);
                    if (!map)
                        return std::unexpected(HttpError{404, "unknown map"});
                    return Answer{200,
                                  knowledge->cached("map/" + map->id,
                                                    [&] {
                                                        return make_payload(
                                                            "image/svg+xml",
                                                            *map_picture(*knowledge, name), true);
                                                    }),
                                  {{"Cache-Control", "public, max-age=3600"}}};
                }});
}

} // namespace nox::service
