/*
 * Registers the service's public GET routes on a Router, all of them answered from the knowledge
 * held in a KnowledgeHolder. Each handler first checks its query and path parameters through small
 * helpers that turn bad input into a 422 HttpError, and only then takes the current knowledge from
 * the holder and builds its answer from it. Answers that depend only on the knowledge and a few
 * parameters are built through that knowledge's cached function, under a key naming those
 * parameters, and sent with a Cache-Control lifetime. Per-request answers such as searches, trends
 * and player profiles go through json_answer without the cache. The handlers capture the holder by
 * reference, so it has to outlive the router.
 */
#include "routes.hpp"

#include "data/item_icons.hpp"
#include "knowledge/community_mirror.hpp"
#include "knowledge/items.hpp"
#include "knowledge/map_picture.hpp"
#include "knowledge/market.hpp"
#include "knowledge/players.hpp"
#include "knowledge/quest_graph.hpp"

#include <charconv>
#include <fmt/format.h>

namespace nox::service {

namespace json = boost::json;
using http_verb::verb;

namespace {

// Both values are only reported by /ready.
constexpr std::string_view product_version = "3.4.2";
constexpr int api_schema_version = 1;

using Result = std::expected<Answer, HttpError>;

// The first allowed value is the default when the parameter is absent, so lang defaults to "en".
// The match is exact, so "EN" is refused with 422.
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

// Exact match only; the path form of the mode is checked the same way as the query form, whose
// default is "regular".
std::expected<std::string, HttpError> game_mode(const std::string& mode) {
    if (mode == "regular" || mode == "pve")
        return mode;
    return std::unexpected(HttpError{422, "mode must be regular or pve"});
}

std::expected<std::string, HttpError> game_mode(const Request& request) {
    return game_mode(request.query_or("mode", "regular"));
}

// A whole number within [low, high]; `fallback` when absent.
std::expected<long, HttpError> whole_number(const Request& request, const std::string& name,
                                            long fallback, long low, long high) {
    // An empty value counts as absent and gives the fallback.
    const auto text = request.query_or(name);
    if (text.empty())
        return fallback;
    long value = 0;
    // from_chars must consume the whole text: "12" passes, while "12abc", " 12" and "+5" fail,
    // since from_chars takes no plus sign or spaces; "-3" parses but fails the range check when
    // low is 1.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::unexpected(HttpError{
            422, fmt::format("{} must be a whole number from {} to {}", name, low, high)});
    return value;
}

// Length is counted in bytes and each byte is tested alone, so in the default C locale only ASCII
// letters and digits pass besides _, - and the dot.
bool valid_nickname(const std::string& nickname) {
    return !nickname.empty() && nickname.size() <= 32 && std::ranges::all_of(nickname, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
    });
}

// One minute of public caching by default; routes pass a longer lifetime, or no-store.
Answer shared_answer(SharedPayload payload, std::string cache_control = "public, max-age=60") {
    return {200, std::move(payload), {{"Cache-Control", std::move(cache_control)}}};
}

// Evaluates the checks in order and stops at the first refusal.
#define NOX_TRY(name, expression)                                                                  \
    auto name = (expression);                                                                      \
    if (!name)                                                                                     \
        return std::unexpected(name.error());

void add_knowledge(Router& router, const KnowledgeHolder& holder) {
    // The summary is built through the knowledge's cache under "ready" but sent with no-store, so
    // clients ask again each time while the service builds it from the cache.
    router.add({verb::get, "/ready", Access::anyone, false, [&holder](const Request&) -> Result {
                    const auto knowledge = holder.get();
                    return shared_answer(
                        knowledge->cached(
                            "ready",
                            [&] {
                                const auto& world = knowledge->world();
                                return json_payload(json::object{
                                    {"status", "ready"},
                                    {"service", "nox-service"},
                                    {"product_version", product_version},
                                    {"api_schema_version", api_schema_version},
                                    {"knowledge", json::object{{"revision", knowledge->revision()},
                                                               {"source", world.info.source},
                                                               {"quests", world.quests.size()},
                                                               {"items", world.items.size()},
                                                               {"fallback_available", true}}}});
                            }),
                        "no-store");
                }});

    router.add({verb::get, "/v1/knowledge/quests/graph", Access::anyone, false,
                [&holder](const Request& request) -> Result {
                    // Both checks run before the knowledge is taken, so a bad lang or mode is a
                    // 422 whatever the data; lang ru with mode pve is cached under "graph/ru/pve".
                    NOX_TRY(lang, language(request));
                    NOX_TRY(mode, game_mode(request));
                    const auto knowledge = holder.get();
                    return shared_answer(knowledge->cached("graph/" + *lang + "/" + *mode, [&] {
                        return json_payload(quest_graph(*knowledge, *lang, *mode), true);
                    }));
                }});

    router.add({verb::get, "/v1/guides", Access::anyone, false,
                [&holder](const Request& request) -> Result {
                    NOX_TRY(lang, language(request));
                    const auto task = request.query_or("task_id");
                    // Built per request without the cache; task_id has to have 1 to 160
                    // characters.
                    if (task.empty() || task.size() > 160)
                        return std::unexpected(HttpError{422, "task_id is required"});
                    return json_answer(quest_guides(*holder.get(), task, *lang));
                }});

    router.add({verb::get, "/v1/knowledge/maps/{name}/svg", Access::anyone, true,
                [&holder](const Request& request) -> Result {
                    const auto knowledge = holder.get();
                    const auto& name = request.parameters.at("name");
                    // Unknown maps are a 404 before the cache is touched. The entry is keyed by
                    // the map's id rather than the name in the path, so every name that find_map
                    // resolves to one map shares one cached picture for an hour.
                    const auto* map = knowledge->find_map(name);
                    if (!map)
                        return std::unexpected(HttpError{404, "unknown map"});
                    auto answer = shared_answer(
                        knowledge->cached("map/" + map->id,
                                          [&] {
                                              return make_payload("image/svg+xml",
                                                                  *map_picture(*knowledge, name),
                                                                  true);
                                          }),
                        "public, max-age=3600");
                    // An imported picture may hold scripts: opened directly, it must run none.
                    answer.headers.emplace_back("Content-Security-Policy", "sandbox");
                    return answer;
                }});
}

void add_items(Router& router, const KnowledgeHolder& holder) {
    router.add({verb::get, "/v1/knowledge/items", Access::anyone, false,
                [&holder](const Request& request) -> Result {
                    NOX_TRY(lang, language(request));
                    NOX_TRY(mode, game_mode(request));
                    std::string text = request.query_or("q");
                    // Tabs and line breaks are removed anywhere, then spaces are trimmed at both
                    // ends while inner ones stay: "  ak\t74 " becomes "ak74", 4 bytes, within 2 to
                    // 100.
                    std::erase_if(text, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
                    while (!text.empty() && text.front() == ' ')
                        text.erase(text.begin());
                    while (!text.empty() && text.back() == ' ')
                        text.pop_back();
                    if (text.size() < 2 || text.size() > 100)
                        return std::unexpected(HttpError{422, "q must have 2 to 100 characters"});
                    // limit runs from 1 to 100 with 20 as default; searches are not cached.
                    NOX_TRY(limit, whole_number(request, "limit", 20, 1, 100));
                    return json_answer(
                        search_items(*holder.get(), text, *lang, static_cast<std::size_t>(*limit)));
                }});

    router.add({verb::get, "/v1/knowledge/items/catalog", Access::anyone, false,
                [&holder](const Request& request) -> Result {
                    NOX_TRY(lang, language(request));
                    NOX_TRY(mode, game_mode(request));
                    NOX_TRY(limit, whole_number(request, "limit", 1000, 1, 20000));
                    const auto knowledge = holder.get();
                    // Clients ask for a few fixed limits; an answer is kept per limit actually
                    // served.
                    const auto served = std::min<std::size_t>(static_cast<std::size_t>(*limit),
                                                              knowledge->world().items.size());
                    // With 640 items, limits of 1000 and 20000 both serve 640 and share the key
                    // "catalog/en/regular/640".
                    return shared_answer(knowledge->cached(
                        fmt::format("catalog/{}/{}/{}", *lang, *mode, served), [&] {
                            return json_payload(item_catalog(*knowledge, *lang, served), true);
                        }));
                }});

    router.add({verb::get, "/v1/knowledge/items/fingerprints", Access::anyone, false,
                [&holder](const Request&) -> Result {
                    const auto knowledge = holder.get();
                    // One manifest, whatever the lang or mode, under a single key.
                    return shared_answer(knowledge->cached("fingerprints", [&] {
                        return json_payload(fingerprint_manifest(*knowledge), true);
                    }));
                }});

    router.add({verb::get, "/v1/knowledge/items/prices", Access::anyone, false,
                [&holder](const Request& request) -> Result {
                    NOX_TRY(lang, language(request));
                    NOX_TRY(mode, game_mode(request));
                    const auto knowledge = holder.get();
                    // Cached per lang and mode pair, for instance "prices/en/pve".
                    return shared_answer(knowledge->cached("prices/" + *lang + "/" + *mode, [&] {
                        return json_payload(price_update(*knowledge, *lang), true);
                    }));
                }});

    router.add({verb::get, "/v1/knowledge/items/{id}/context", Access::anyone, false,
                [&holder](const Request& request) -> Result {
                    NOX_TRY(lang, language(request));
                    NOX_TRY(mode, game_mode(request));
                    // An unknown item id is a 404.
                    auto context = item_context(*holder.get(), request.parameters.at("id"), *lang);
                    if (!context)
                        return std::unexpected(HttpError{404, "unknown item"});
                    return json_answer(*context);
                }});
}

void add_market_and_players(Router& router, const KnowledgeHolder& holder, const Clock& now) {
    router.add({verb::get, "/v1/market/items/{id}/trend", Access::anyone, false,
                [&holder, now](const Request& request) -> Result {
                    NOX_TRY(mode, game_mode(request));
                    NOX_TRY(hours, whole_number(request, "forecast_hours", 24, 0, 168));
                    const auto season = request.query_or("season_id", "current-wipe");
                    NOX_TRY(trend, market_trend(*holder.get(), request.parameters.at("id"), season,
                                                static_cast<int>(*hours), now()));
                    return json_answer(*trend);
                }});

    router.add({verb::get, "/v1/market/items/{id}/seasons", Access::anyone, false,
                [&holder](const Request& request) -> Result {
                    NOX_TRY(mode, game_mode(request));
                    // An error from market_seasons is returned as the answer.
                    NOX_TRY(seasons, market_seasons(*holder.get(), request.parameters.at("id")));
                    return json_answer(*seasons);
                }});

    router.add({verb::get, "/v1/players/{mode}/{nickname}", Access::anyone, false,
                [&holder, now](const Request& request) -> Result {
                    // The mode comes from the path here, not from the query; an unknown mode is a
                    // 422, the nickname is checked before any lookup, and a player without a
                    // profile is a 404.
                    NOX_TRY(mode, game_mode(request.parameters.at("mode")));
                    const auto& nickname = request.parameters.at("nickname");
                    if (!valid_nickname(nickname))
                        return std::unexpected(HttpError{
                            422, "nickname must have 1 to 32 letters, digits, _, - or ."});
                    auto profile = player_profile(*holder.get(), *mode, nickname, now());
                    if (!profile)
                        return std::unexpected(HttpError{404, "no public profile for this player"});
                    return json_answer(*profile);
                }});

    router.add({verb::get, "/v1/players/{mode}/{nickname}/history", Access::anyone, false,
                [&holder](const Request& request) -> Result {
                    NOX_TRY(mode, game_mode(request.parameters.at("mode")));
                    const auto& nickname = request.parameters.at("nickname");
                    if (!valid_nickname(nickname))
                        return std::unexpected(HttpError{
                            422, "nickname must have 1 to 32 letters, digits, _, - or ."});
                    // limit runs from 1 to 100 with 30 as default.
                    NOX_TRY(limit, whole_number(request, "limit", 30, 1, 100));
                    auto history = player_history(*holder.get(), *mode, nickname,
                                                  static_cast<std::size_t>(*limit));
                    if (!history)
                        return std::unexpected(HttpError{404, "no public profile for this player"});
                    return json_answer(*history);
                }});
}

void add_community_mirror(Router& router, const KnowledgeHolder& holder) {
    // Pictures first: "images" is no game mode.
    router.add(
        {verb::get, "/community/images/{file}", Access::anyone, true,
         [&holder](const Request& request) -> Result {
             const auto& file = request.parameters.at("file");
             const auto knowledge = holder.get();
             constexpr std::string_view icon_suffix = "-icon.webp";
             constexpr std::string_view picture_suffix = ".webp";
             // The pictures are PNG; browsers read them by their content, whatever the name says.
             SharedPayload png;
             if (file == "unknown-item-icon.webp") {
                 png = knowledge->placeholder_png();
             } else if (file.ends_with(icon_suffix)) {
                 if (const auto* picture =
                         knowledge->icon(file.substr(0, file.size() - icon_suffix.size())))
                     png = picture->png;
             } else if (file.ends_with(picture_suffix) &&
                        knowledge->trader(file.substr(0, file.size() - picture_suffix.size()))) {
                 png = knowledge->cached("picture/" + file, [&] {
                     return make_payload("image/png",
                                         encode_png(render_icon(text_seed(file), 1, 1)), false);
                 });
             }
             if (!png)
                 return std::unexpected(HttpError{404, "no such picture"});
             return shared_answer(std::move(png), "public, max-age=86400");
         }});

    router.add({verb::get, "/community/{mode}/{file}", Access::anyone, true,
                [&holder](const Request& request) -> Result {
                    const auto& file = request.parameters.at("file");
                    // The mode only has to be valid: it is not part of the lookup or the cache
                    // key, so /community/regular/F and /community/pve/F share one cached answer.
                    if (!game_mode(request.parameters.at("mode")))
                        return std::unexpected(HttpError{404, "no such data file"});
                    const auto knowledge = holder.get();
                    // A file unknown to community_file yields a null payload, which is answered
                    // with a 404.
                    auto payload = knowledge->cached("community/" + file, [&]() -> SharedPayload {
                        auto document = community_file(*knowledge, file);
                        return document ? json_payload(*document, true) : nullptr;
                    });
                    if (!payload)
                        return std::unexpected(HttpError{404, "no such data file"});
                    return shared_answer(std::move(payload), "public, max-age=300");
                }});
}

#undef NOX_TRY

} // namespace

// Adds the four route groups in this order; the community mirror comes last, with its picture
// route before the {mode} pattern.
void add_public_routes(Router& router, const KnowledgeHolder& holder, Clock now) {
    add_knowledge(router, holder);
    add_items(router, holder);
    add_market_and_players(router, holder, now);
    add_community_mirror(router, holder);
}

} // namespace nox::service
