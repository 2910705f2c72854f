// The service over real loopback HTTP: every public path with the members its callers read,
// and the errors and limits of the HTTP layer.
#include "data/sample_world.hpp"
#include "http/server.hpp"
#include "routes.hpp"
#include "support/utf8.hpp"
#include "test_client.hpp"

#include <fmt/format.h>
#include <future>
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <map>
#include <regex>
#include <set>
#include <sys/resource.h>
#include <thread>

namespace nox::service {
namespace {

using namespace testing;
namespace json = boost::json;

// The sample world is generated around this instant and the routes' clock always reads one hour
// after it, so every time-dependent answer is the same on each run.
constexpr std::int64_t anchor = 1796083200; // 2026-12-01T00:00:00Z
// Exactly 24 lowercase hex digits; every quest node id in the graph must match it in full, as
// regex_match anchors both ends.
const std::regex game_id("^[0-9a-f]{24}$");

// The knowledge and router are built once per suite and shared by every test, while each test gets
// its own server through SetUp; a test that calls start again with other limits replaces that
// server, and the unique_ptr assignment destroys the earlier one.
class ServiceTest : public ::testing::Test {
  protected:
    // The holder is made before the router because add_public_routes is handed a reference to it.
    static void SetUpTestSuite() {
        holder = std::make_unique<KnowledgeHolder>(
            std::make_shared<KnowledgeBase>(generate_sample_world(anchor), "http://nox.test"));
        router = std::make_unique<Router>();
        // A fixed clock rather than the wall clock, so answers that depend on the current time do
        // not drift between runs.
        add_public_routes(*router, *holder, [] { return anchor + 3600; });
    }
    // Teardown runs in reverse order: the router goes first, so it never outlives the holder whose
    // reference it was given.
    static void TearDownTestSuite() {
        router.reset();
        holder.reset();
    }

    // The allowed origin is overwritten whatever the caller passed, so the cross-origin and
    // preflight checks hold under any limits a test chooses.
    void start(ServerConfig config = {}) {
        config.allowed_origins = {"app://localhost"};
        server = std::make_unique<Server>(config, *router, log);
        ASSERT_TRUE(server->start());
    }
    // Each test starts with a server using the default config on the port that start obtains.
    void SetUp() override { start(); }

    // Every call opens a new loopback connection to the current server, so earlier requests leave
    // no state on it.
    TestConnection connect() { return TestConnection(server->port()); }
    // A status mismatch is an EXPECT, not an ASSERT: it is reported with the target and body, and
    // the body is still parsed and returned so later checks run.
    json::value get_json(const std::string& target, unsigned status = 200) {
        auto connection = connect();
        const auto response = connection.get(target);
        EXPECT_EQ(response.result_int(), status) << target << " " << response.body();
        return json_of(response);
    }
    // The returned reference is valid only while the holder keeps this snapshot; no test here
    // calls set, so it stays valid for the whole suite.
    const KnowledgeBase& knowledge() { return *holder->get(); }

    // Static inline members: one holder and one router for every test in the suite, created and
    // destroyed by the suite hooks above.
    static inline std::unique_ptr<KnowledgeHolder> holder;
    static inline std::unique_ptr<Router> router;
    // The fixture's servers get this log built from a null file; the access-log test builds its
    // own log over a real temporary file.
    AccessLog log{nullptr};
    std::unique_ptr<Server> server;
};

// Inflates a gzip body into a 64 MiB buffer and shrinks it to the size libdeflate reports; any
// failure is recorded as a test failure instead of throwing.
std::string gunzip(const std::string& bytes) {
    // The custom deleter frees the decompressor on every path out of the function.
    std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> decompressor(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    std::string out(64 * 1024 * 1024, '\0');
    std::size_t size = 0;
    EXPECT_EQ(libdeflate_gzip_decompress(decompressor.get(), bytes.data(), bytes.size(), out.data(),
                                         out.size(), &size),
              LIBDEFLATE_SUCCESS);
    // Without this the string would keep its 64 MiB of zeros and never compare equal to the plain
    // body.
    out.resize(size);
    return out;
}

// The product and schema versions are literal constants of the route; the revision must be the one
// of the snapshot currently held.
TEST_F(ServiceTest, ReadyNamesTheVersionsTheHealthProbeChecks) {
    const auto ready = get_json("/ready").as_object();
    EXPECT_EQ(ready.at("product_version"), "3.4.2");
    EXPECT_EQ(ready.at("api_schema_version"), 1);
    EXPECT_EQ(ready.at("knowledge").at("fallback_available"), true);
    EXPECT_EQ(ready.at("knowledge").at("revision").as_string(), knowledge().revision());
}

// The Russian graph must localise trader names, give well-formed ids, never ask for fewer than one
// of anything, and keep every edge inside its node set.
TEST_F(ServiceTest, QuestGraphHoldsChainsAcrossTheGamesTradersInTheAskedLanguage) {
    const auto graph = get_json("/v1/knowledge/quests/graph?lang=ru&mode=regular").as_object();
    EXPECT_EQ(graph.at("language"), "ru");
    EXPECT_EQ(graph.at("game_mode"), "regular");
    EXPECT_EQ(graph.at("revision").as_string(), knowledge().revision());
    const auto& nodes = graph.at("nodes").as_array();
    // ASSERT so the loops below never run over a missing or tiny graph.
    ASSERT_GE(nodes.size(), 150u);
    std::set<std::string> ids, traders;
    for (const auto& node : nodes) {
        const std::string id(node.at("id").as_string());
        EXPECT_TRUE(std::regex_match(id, game_id)) << id;
        ids.insert(id);
        traders.insert(std::string(node.at("trader").as_string()));
        for (const auto& objective : node.at("objectives").as_array())
            EXPECT_GE(objective.at("required_count").as_int64(), 1);
    }
    // The trader names are in Russian, which shows the lang parameter reaches the trader field and
    // not only the quest names.
    EXPECT_TRUE(traders.contains("Прапор") && traders.contains("Егерь") &&
                traders.contains("Терапевт"));
    EXPECT_TRUE(ids.contains("5d2495a886f77425cd51e403")); // the quest that unlocks Jaeger
    const auto& edges = graph.at("edges").as_array();
    EXPECT_GT(edges.size(), 100u);
    // No edge may dangle: both of its ends must name a node returned in the same answer.
    for (const auto& edge : edges) {
        EXPECT_TRUE(ids.contains(std::string(edge.at("source").as_string())));
        EXPECT_TRUE(ids.contains(std::string(edge.at("target").as_string())));
    }
}

// Reads the world directly rather than over HTTP: each quest without prerequisites must be played
// only on the two first-stage maps, and every trader must have at least one such quest.
TEST_F(ServiceTest, EveryTradersFirstQuestsArePlayedOnTheMapsTheSeasonStartsWith) {
    const auto& world = knowledge().world();
    std::map<std::string, std::string> map_names;
    // Map id to normalized name, so quests, which hold map ids, can be checked against the names
    // in first_stage.
    for (const auto& map : world.maps)
        map_names[map.id] = map.normalized_name;
    const std::set<std::string> first_stage{"ground-zero", "interchange"};
    std::set<std::string> traders_with_first_quests;
    for (const auto& quest : world.quests) {
        // Only quests with no prerequisites count as a trader's first quests.
        if (!quest.prerequisites.empty())
            continue;
        traders_with_first_quests.insert(quest.trader_id);
        if (quest.map_id) {
            // operator[] on an unknown map id inserts an empty name, which first_stage lacks, so a
            // dangling map id fails here as well.
            EXPECT_TRUE(first_stage.contains(map_names[*quest.map_id])) << quest.id;
        }
        for (const auto& objective : quest.objectives)
            for (const auto& map : objective.map_ids)
                EXPECT_TRUE(first_stage.contains(map_names[map])) << quest.id;
    }
    // Equal counts mean every trader has a first quest, provided each quest's trader_id names a
    // listed trader.
    EXPECT_EQ(traders_with_first_quests.size(), world.traders.size());
}

// Both requests share one connection, so the gzipped answer also shows that keep-alive survives a
// compressed body.
TEST_F(ServiceTest, LargeAnswersComeGzippedWhenAskedAndEqualThePlainOnes) {
    auto connection = connect();
    const auto plain = connection.get("/v1/knowledge/quests/graph?lang=en&mode=regular");
    const auto packed = connection.get("/v1/knowledge/quests/graph?lang=en&mode=regular",
                                       {{"Accept-Encoding", "gzip, deflate"}});
    // An absent header reads as empty, so this asserts no Content-Encoding was set without
    // Accept-Encoding.
    EXPECT_EQ(plain[http::field::content_encoding], "");
    EXPECT_EQ(packed[http::field::content_encoding], "gzip");
    // The graph is repetitive JSON, so it must shrink to less than a third of its plain size.
    EXPECT_LT(packed.body().size(), plain.body().size() / 3);
    // The inflated body must equal the plain one byte for byte.
    EXPECT_EQ(gunzip(packed.body()), plain.body());

    // A zero quality refuses a coding, in any of its spellings.
    const std::pair<const char*, bool> offers[] = {
        {"gzip;q=0", false}, {"gzip; q=0.000", false}, {"br, gzip;Q=0.0", false},
        {"identity", false}, {"gzip;q=0.5", true},     {"deflate, GZIP", true},
        {"*", true},         {"gzip;q=1.0", true},     {"x-gzip-not, gzip;q=0.001", true}};
    // Each offer is sent on the same connection; for example "x-gzip-not, gzip;q=0.001" must be
    // gzipped because the first token only contains the word, and any quality above zero accepts.
    for (const auto& [offer, gzipped] : offers) {
        const auto answer = connection.get("/v1/knowledge/quests/graph?lang=en&mode=regular",
                                           {{"Accept-Encoding", offer}});
        EXPECT_EQ(answer[http::field::content_encoding], gzipped ? "gzip" : "") << offer;
    }
}

// Both HEAD requests and the GET after them share one connection, which is what exposes any stray
// body.
TEST_F(ServiceTest, HeadAnswersTheHeadersOfGetWithoutTheBody) {
    auto connection = connect();
    const auto plain = connection.get("/v1/knowledge/quests/graph?lang=en&mode=regular");
    const auto head = connection.head("/v1/knowledge/quests/graph?lang=en&mode=regular");
    EXPECT_EQ(head.result_int(), 200);
    // HEAD reports the length the GET body would have, while sending none of it.
    EXPECT_EQ(head[http::field::content_length], std::to_string(plain.body().size()));
    // An unknown path under HEAD still gets its 404, again without a body.
    EXPECT_EQ(connection.head("/no/such/path").result_int(), 404);
    // Had a body followed either head, it would be read as the answer to this request.
    const auto next = connection.get("/ready");
    // Reading "ready" from the status member proves this response is the /ready answer and not
    // leftover bytes of the earlier ones.
    EXPECT_EQ(next.result_int(), 200);
    EXPECT_EQ(json_of(next).at("status"), "ready");
}

// Each target holds one value its route refuses: an unknown language or mode, a guide lookup with
// no task_id, a one-letter search, a negative limit, a limit with trailing letters, a player mode
// other than regular or pve, a nickname with a space, or a 500-hour forecast.
TEST_F(ServiceTest, ParametersOutsideTheirValuesAreRefusedWith422) {
    for (const auto* target :
         {"/v1/knowledge/quests/graph?lang=de", "/v1/knowledge/quests/graph?mode=arena",
          "/v1/guides?lang=en", "/v1/knowledge/items?q=a", "/v1/knowledge/items/catalog?limit=-5",
          "/v1/knowledge/items/catalog?limit=12abc", "/v1/players/arena/Nightjar",
          "/v1/players/regular/bad%20name", "/v1/market/items/x/trend?forecast_hours=500"}) {
        // A fresh connection per target, so one refusal cannot affect the next.
        const auto error = get_json(target, 422);
        EXPECT_FALSE(error.at("error").at("message").as_string().empty()) << target;
    }
}

// The first quest has exactly one guide in Chinese whose title carries the quest's Chinese name;
// the second quest has none, and that yields an empty array, not a 404.
TEST_F(ServiceTest, GuidesOfAQuestInItsLanguage) {
    const auto& quest = knowledge().world().quests[0];
    const auto guides = get_json("/v1/guides?task_id=" + quest.id + "&lang=zh").as_array();
    // ASSERT so guides[0] is never read on an empty array.
    ASSERT_EQ(guides.size(), 1u);
    for (const auto* member : {"id", "title", "summary", "author", "updated_at"})
        EXPECT_FALSE(guides[0].at(member).as_string().empty()) << member;
    EXPECT_NE(std::string(guides[0].at("title").as_string()).find(quest.names.at("zh")),
              std::string::npos);
    EXPECT_TRUE(get_json("/v1/guides?task_id=" + knowledge().world().quests[1].id + "&lang=en")
                    .as_array()
                    .empty());
}

// A map resolves by its id, a different letter case, its percent-encoded localized name, a
// hyphenated name or a name with an encoded space, each on a fresh connection.
TEST_F(ServiceTest, MapPicturesByAnyOfTheMapsNames) {
    for (const auto* name : {"customs", "Customs", "%D0%A2%D0%B0%D0%BC%D0%BE%D0%B6%D0%BD%D1%8F",
                             "streets-of-tarkov", "Streets%20of%20Tarkov"}) {
        auto connection = connect();
        const auto response = connection.get(std::string("/v1/knowledge/maps/") + name + "/svg");
        EXPECT_EQ(response.result_int(), 200) << name;
        EXPECT_EQ(response[http::field::content_type], "image/svg+xml");
        // SVG is served with a sandbox policy and nosniff, so the picture runs no script when
        // opened directly.
        EXPECT_EQ(response["Content-Security-Policy"], "sandbox");
        EXPECT_EQ(response["X-Content-Type-Options"], "nosniff");
        EXPECT_TRUE(response.body().starts_with("<svg")) << name;
    }
    // An unknown map answers JSON with a machine-readable code rather than an empty picture.
    EXPECT_EQ(get_json("/v1/knowledge/maps/atlantis/svg", 404).at("error").at("code"), "not_found");
}

// The first page of 50 must be ordered by value, and the fingerprint manifest must list every item
// that has an icon, with hashes mostly distinct.
TEST_F(ServiceTest, CatalogueIsMostValuableFirstAndFingerprintsCoverEveryIcon) {
    const auto catalog =
        get_json("/v1/knowledge/items/catalog?lang=en&mode=regular&limit=50").as_object();
    const auto& items = catalog.at("items").as_array();
    ASSERT_EQ(items.size(), 50u);
    // total counts the whole catalogue, not the 50 items on this page.
    EXPECT_EQ(catalog.at("total"), knowledge().world().items.size());
    // Value is the first non-null price in this order; for example null flea, 1200 average and 900
    // trader gives 1200, and three nulls give 0.
    const auto value = [](const json::value& item) {
        for (const auto* price : {"flea_price", "avg_24h_price", "best_trader_price"})
            if (!item.at(price).is_null())
                return item.at(price).to_number<double>();
        return 0.0;
    };
    // Non-increasing order; equal values may appear in either order.
    for (std::size_t i = 1; i < items.size(); ++i)
        EXPECT_GE(value(items[i - 1]), value(items[i]));
    for (const auto* member : {"id", "name", "width", "height", "icon_url", "best_trader_name"})
        EXPECT_TRUE(items[0].as_object().contains(member)) << member;

    const auto manifest = get_json("/v1/knowledge/items/fingerprints").as_object();
    std::size_t with_icons = 0;
    // Items without icon_seed have no generated icon, so they add nothing to the expected total.
    for (const auto& item : knowledge().world().items)
        with_icons += item.icon_seed.has_value();
    EXPECT_EQ(manifest.at("total"), with_icons);
    std::set<std::string> hashes;
    for (const auto& print : manifest.at("items").as_array()) {
        // A hash is one to sixteen lowercase hex digits, so leading zeros may be dropped.
        EXPECT_TRUE(std::regex_match(std::string(print.at("hash").as_string()),
                                     std::regex("^[0-9a-f]{1,16}$")));
        EXPECT_EQ(print.at("color").as_array().size(), 27u);
        // A pair counts as distinct when either of its two hashes differs.
        hashes.insert(std::string(print.at("hash").as_string()) + ":" +
                      std::string(print.at("averageHash").as_string()));
    }
    // Integer division: 95 icons give 85, so at least 86 distinct pairs are needed.
    EXPECT_GT(hashes.size(), with_icons * 9 / 10) << "generated icons must be told apart";
}

// One item needed by some quest objective drives all three routes: a search by its Russian name,
// the full price list, and its quest context.
TEST_F(ServiceTest, SearchPricesAndItemContext) {
    const auto& quests = knowledge().world().quests;
    std::string needed_item;
    // Keeps the first item id of the first objective that has any; later ones are skipped by the
    // empty check.
    for (const auto& quest : quests)
        for (const auto& goal : quest.objectives)
            if (!goal.item_ids.empty() && needed_item.empty())
                needed_item = goal.item_ids[0];
    const auto* item = knowledge().item(needed_item);
    ASSERT_NE(item, nullptr);

    // The Russian name up to its first space; with no space, find returns npos and substr keeps
    // the whole name.
    const auto word = item->names.at("ru").substr(0, item->names.at("ru").find(' '));
    std::string encoded;
    // Every byte is percent-encoded in uppercase hex, for example byte 0xD0 as "%D0", so the
    // multi-byte Cyrillic letters travel in the query intact.
    for (const unsigned char c : word)
        encoded += fmt::format("%{:02X}", c);
    const auto found = get_json("/v1/knowledge/items?lang=ru&mode=regular&q=" + encoded).as_array();
    ASSERT_FALSE(found.empty());
    // Every hit must contain the word, not merely the first.
    for (const auto& hit : found)
        EXPECT_NE(std::string(hit.at("name").as_string()).find(word), std::string::npos);

    // An empty version still returns the full list, one entry per item, with camelCase member
    // names.
    const auto prices =
        get_json("/v1/knowledge/items/prices?lang=en&mode=regular&version=").as_object();
    EXPECT_EQ(prices.at("items").as_array().size(), knowledge().world().items.size());
    EXPECT_TRUE(prices.at("items").as_array()[0].as_object().contains("fleaPrice"));

    const auto context =
        get_json("/v1/knowledge/items/" + needed_item + "/context?lang=en&mode=regular")
            .as_object();
    EXPECT_FALSE(context.at("quests").as_array().empty());
    EXPECT_GE(context.at("quests").as_array()[0].at("count").as_int64(), 1);
    // An id shaped like a real one but unknown gives 404, not an empty context.
    EXPECT_EQ(get_json("/v1/knowledge/items/ffffffffffffffffffffffff/context", 404)
                  .at("error")
                  .at("code"),
              "not_found");
}

// Needs an item with over 100 samples in wipe-17 so the history, quality, backtest and forecast
// members are all filled.
TEST_F(ServiceTest, MarketTrendAndSeasons) {
    const auto& items = knowledge().world().items;
    const auto priced = std::ranges::find_if(items, [&](const Item& item) {
        return knowledge().series(item.id, "wipe-17").size() > 100;
    });
    ASSERT_NE(priced, items.end());
    // The alias current-wipe must resolve to the season the answer names, wipe-17.
    const auto trend = get_json("/v1/market/items/" + priced->id +
                                "/trend?mode=regular&season_id=current-wipe&forecast_hours=24")
                           .as_object();
    EXPECT_EQ(trend.at("season_id"), "wipe-17");
    EXPECT_GT(trend.at("samples").as_int64(), 100);
    // history holds exactly one point per sample counted.
    EXPECT_EQ(trend.at("history").as_array().size(),
              static_cast<std::size_t>(trend.at("samples").as_int64()));
    for (const auto* member :
         {"model", "dataset_version", "forecast_reason", "direction", "last_observed_at"})
        EXPECT_TRUE(trend.at(member).is_string()) << member;
    EXPECT_TRUE(trend.at("data_quality").as_object().contains("quality_score"));
    EXPECT_TRUE(trend.at("backtest").as_object().contains("improvement_percent"));
    if (trend.at("forecast_available").as_bool()) {
        EXPECT_EQ(trend.at("forecast").as_array().size(), 4u); // 24 hours at a 6-hour step
    }

    // Two seasons, each indexed to its own first price, so every first point reads 100.
    const auto seasons =
        get_json("/v1/market/items/" + priced->id + "/seasons?mode=regular").as_array();
    ASSERT_EQ(seasons.size(), 2u);
    for (const auto& season : seasons)
        EXPECT_EQ(season.at("points").as_array()[0].at("price_index").to_number<double>(), 100.0);
    // A season the item has no data for is 404, not an empty trend.
    EXPECT_EQ(get_json("/v1/market/items/" + priced->id + "/trend?season_id=wipe-3", 404)
                  .at("error")
                  .at("code"),
              "not_found");

    // Roubles are whole numbers, written as such (never "4.655629E6").
    auto connection = connect();
    // The pattern catches a price member whose digits run straight into '.' or 'E':
    // "price":4655629, passes, while "price":4655629.0 or "price":4.655629E6 fails; it expects no
    // space after the colon.
    for (const auto& target :
         {"/v1/market/items/" + priced->id + "/trend?forecast_hours=24",
          "/v1/market/items/" + priced->id + "/seasons",
          std::string("/v1/knowledge/items/catalog?limit=50"),
          std::string("/v1/knowledge/items/prices"), std::string("/community/regular/items")}) {
        const auto body = connection.get(target).body();
        EXPECT_FALSE(std::regex_search(
            body, std::regex(R"re("(price|predicted_price|lower_price|upper_price|flea_price|)re"
                             R"re(avg_24h_price|fleaPrice|avg24hPrice|lastLowPrice|model_mae)":)re"
                             R"re(-?[0-9]+(\.|E))re")))
            << target;
    }
}

// An item with no samples in either season must still answer 200 with an empty, explicitly
// unforecast trend.
TEST_F(ServiceTest, AnItemWithoutPricesHasAnEmptyTrend) {
    const auto& items = knowledge().world().items;
    const auto unpriced = std::ranges::find_if(items, [&](const Item& item) {
        return knowledge().series(item.id, "wipe-16").empty() &&
               knowledge().series(item.id, "wipe-17").empty();
    });
    ASSERT_NE(unpriced, items.end());
    const auto trend = get_json("/v1/market/items/" + unpriced->id + "/trend").as_object();
    // With no season_id the current season is used.
    EXPECT_EQ(trend.at("season_id"), "wipe-17");
    EXPECT_TRUE(trend.at("history").as_array().empty());
    EXPECT_EQ(trend.at("samples"), 0);
    EXPECT_EQ(trend.at("forecast_available"), false);
    EXPECT_TRUE(trend.at("last_observed_at").is_null());
    EXPECT_TRUE(get_json("/v1/market/items/" + unpriced->id + "/seasons").as_array().empty());
    // Only the status is checked, so the parsed body is discarded.
    get_json("/v1/market/items/ffffffffffffffffffffffff/trend", 404);
}

// A lowercase nickname finds the player, and the profile returns the stored spelling.
TEST_F(ServiceTest, PlayerProfilesAndHistoryIgnoringLetterCase) {
    const auto profile = get_json("/v1/players/regular/nightjar").as_object();
    EXPECT_EQ(profile.at("profile").at("nickname"), "Nightjar");
    for (const auto* member : {"kd", "survival_rate", "hours", "raids"})
        EXPECT_TRUE(profile.at("profile").at(member).is_number()) << member;
    EXPECT_TRUE(profile.contains("cache"));
    // limit caps the snapshots, and five must be available for this player.
    const auto history = get_json("/v1/players/regular/Nightjar/history?limit=5").as_object();
    EXPECT_EQ(history.at("snapshots").as_array().size(), 5u);
    EXPECT_TRUE(history.at("latest_delta").as_object().contains("kd"));
    get_json("/v1/players/regular/Nobody_Here", 404);
    // The player exists in regular mode only, so the pve lookup is 404.
    get_json("/v1/players/pve/ColdHarbor", 404); // plays the regular game only
}

// The mirror keys items by id, one per item; trader and map files use keys of an id and a field
// name, and files not mirrored are 404.
TEST_F(ServiceTest, CommunityMirrorFilesAndPicturesReadableFromAnyPage) {
    const auto items = get_json("/community/regular/items").as_object();
    const auto& by_id = items.at("data").at("items").as_object();
    EXPECT_EQ(by_id.size(), knowledge().world().items.size());
    const auto& first = by_id.begin()->value().as_object();
    for (const auto* member : {"id", "name", "iconLink", "avg24hPrice", "lastLowPrice", "width",
                               "height", "sellToTrader"})
        EXPECT_TRUE(first.contains(member)) << member;
    const auto traders = get_json("/community/regular/traders_ru").as_object();
    EXPECT_EQ(traders.at("data").at("54cb50c76803fa8b248b4571 Nickname"), "Прапор");
    const auto maps = get_json("/community/regular/maps_en").as_object();
    EXPECT_EQ(maps.at("data").at("56f40101d2720b2a4d8b45d6 Name"), "Customs");
    get_json("/community/regular/quests_en", 404);

    const auto& item = *std::ranges::find_if(knowledge().world().items,
                                             [](const Item& i) { return i.icon_seed.has_value(); });
    // An item icon, a trader picture and an unknown name must all return a PNG.
    for (const auto& file : {item.id + "-icon.webp", std::string("54cb50c76803fa8b248b4571.webp"),
                             std::string("unknown-item-icon.webp")}) {
        auto connection = connect();
        const auto picture =
            connection.get("/community/images/" + file, {{"Origin", "http://elsewhere.test"}});
        EXPECT_EQ(picture.result_int(), 200) << file;
        EXPECT_EQ(picture[http::field::content_type], "image/png");
        EXPECT_TRUE(picture.body().starts_with("\x89PNG"));
        // Pictures allow every origin, unlike JSON answers, which echo only the app's own origin.
        EXPECT_EQ(picture[http::field::access_control_allow_origin], "*");
    }
}

// A well-formed X-Request-ID is echoed in both the header and the error body.
TEST_F(ServiceTest, ErrorsCarryTheRequestIdTheCallerSent) {
    auto connection = connect();
    const auto sent =
        connection.get("/no/such/path", {{"X-Request-ID", "5e7c0b4e-2f07-4c35-9b5c-0c1f0f7d1a11"}});
    EXPECT_EQ(sent.result_int(), 404);
    EXPECT_EQ(sent["X-Request-ID"], "5e7c0b4e-2f07-4c35-9b5c-0c1f0f7d1a11");
    EXPECT_EQ(json_of(sent).at("error").at("request_id"), "5e7c0b4e-2f07-4c35-9b5c-0c1f0f7d1a11");
    // An id that is not a plain token is replaced, never echoed.
    const auto replaced = connection.get("/no/such/path", {{"X-Request-ID", "<script>"}});
    // The replacement must be the same id in header and body, so logs and caller agree.
    EXPECT_NE(replaced["X-Request-ID"], "<script>");
    EXPECT_EQ(json_of(replaced).at("error").at("request_id").as_string(),
              std::string(replaced["X-Request-ID"]));
    // /ready only answers GET and HEAD here, so DELETE is 405.
    const auto wrong_method = connection.request(http::verb::delete_, "/ready");
    EXPECT_EQ(wrong_method.result_int(), 405);
}

// All twenty answers must come back on one socket; a close after any of them would fail the next
// get.
TEST_F(ServiceTest, KeepAliveServesManyRequestsOnOneConnection) {
    auto connection = connect();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(connection.get("/ready").result_int(), 200);
}

// The app origin is echoed with credentials, a foreign one gets no CORS headers, and a foreign
// preflight is refused outright.
TEST_F(ServiceTest, CrossOriginCallsOnlyFromTheAppsOrigins) {
    auto connection = connect();
    const auto app = connection.get("/ready", {{"Origin", "app://localhost"}});
    EXPECT_EQ(app[http::field::access_control_allow_origin], "app://localhost");
    EXPECT_EQ(app[http::field::access_control_allow_credentials], "true");
    const auto stranger = connection.get("/ready", {{"Origin", "https://evil.test"}});
    EXPECT_EQ(stranger[http::field::access_control_allow_origin], "");

    const auto preflight =
        connection.request(http::verb::options, "/v1/knowledge/quests/graph",
                           {{"Origin", "app://localhost"},
                            {"Access-Control-Request-Method", "GET"},
                            {"Access-Control-Request-Headers", "x-request-id, content-type"}});
    EXPECT_EQ(preflight.result_int(), 204);
    // The allowed headers are spelled in canonical case even though the request listed them in
    // lowercase.
    EXPECT_NE(
        std::string(preflight[http::field::access_control_allow_headers]).find("X-Request-ID"),
        std::string::npos);
    const auto refused = connection.request(
        http::verb::options, "/ready",
        {{"Origin", "https://evil.test"}, {"Access-Control-Request-Method", "GET"}});
    EXPECT_EQ(refused.result_int(), 403);
}

// Oversized bodies, malformed request lines and oversized headers each get their own status.
TEST_F(ServiceTest, RequestLimits) {
    {
        // Refused from the announced length: the answer comes before the body, so a client
        // still writing would only meet a closed connection.
        auto connection = connect();
        // Announces 2 MiB but sends only 1 KiB; the 413 must come from the header alone, as the
        // test then reads without sending the rest.
        connection.send_raw("POST /ready HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                            std::to_string(2 * 1024 * 1024) + "\r\n\r\n" + std::string(1024, 'x'));
        const auto big = connection.read();
        EXPECT_EQ(big.result_int(), 413);
        EXPECT_EQ(json_of(big).at("error").at("code"), "payload_too_large");
    }
    {
        auto connection = connect();
        // A request line with no method or target is 400, and the server closes, since the stream
        // cannot be resynchronised.
        connection.send_raw("GARBAGE\r\n\r\n");
        const auto response = connection.read();
        EXPECT_EQ(response.result_int(), 400);
        EXPECT_TRUE(connection.closed_by_peer());
    }
    {
        auto connection = connect();
        // One 32 KiB header is over the header limit, giving 431.
        connection.send_raw(
            "GET /ready HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(32 * 1024, 'a') + "\r\n\r\n");
        EXPECT_EQ(connection.read().result_int(), 431);
    }
}

// Any body whose length the server cannot trust is refused and the connection closed, so a request
// hidden in it is never answered.
TEST_F(ServiceTest, BodiesThatCannotBeReadSafelyAreRefusedAndTheConnectionCloses) {
    // Each body hides a request: read as the next request, it would be answered.
    const std::string hidden = "GET /ready HTTP/1.1\r\nHost: x\r\n\r\n";
    // One chunk holding the hidden request, then the final zero chunk; hidden is 32 bytes, so the
    // chunk size line reads "20".
    const std::string chunked_hidden =
        fmt::format("{:x}\r\n{}\r\n0\r\n\r\n", hidden.size(), hidden);
    struct Case {
        std::string headers;
        std::string body;
        unsigned status;
    };
    // Two oversized trailers, then codings outside plain chunked: unknown names, chunked followed
    // by another coding, a quoted token, chunked after gzip, and chunked named twice.
    const Case cases[] = {
        // The trailer of a chunked body is held to the header limit.
        {"Transfer-Encoding: chunked\r\n",
         "1\r\na\r\n0\r\nX-Trailer: " + std::string(70 * 1024, 't') + "\r\n\r\n", 431},
        {"Transfer-Encoding: chunked\r\n",
         "1\r\na\r\n0\r\n" + std::string(64, 'x') + ": " + std::string(20 * 1024, 't') + "\r\n\r\n",
         431},
        // Codings the server does not know leave the body's length unknown.
        {"Transfer-Encoding: xchunked\r\n", hidden, 400},
        {"Transfer-Encoding: gzip\r\n", hidden, 400},
        {"Transfer-Encoding: identity\r\n", hidden, 400},
        {"Transfer-Encoding: chunked, identity\r\n", hidden, 400},
        {"Transfer-Encoding: \" chunked\"\r\n", hidden, 400},
        {"Transfer-Encoding: gzip, chunked\r\n", chunked_hidden, 400},
        {"Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", chunked_hidden, 400},
    };
    // A fresh connection per case, since every case must end with the server closing it.
    for (const auto& c : cases) {
        auto connection = connect();
        connection.send_raw("POST /ready HTTP/1.1\r\nHost: x\r\n" + c.headers + "\r\n" + c.body);
        const auto response = connection.read();
        EXPECT_EQ(response.result_int(), c.status) << c.headers;
        EXPECT_TRUE(connection.closed_by_peer()) << c.headers;
    }
    // A chunked body the server understands is read whole.
    auto connection = connect();
    // Capitalised "Chunked" is still chunked: the hidden request is read as body, so the only
    // answer is the 405 for POST.
    connection.send_raw("POST /ready HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: Chunked\r\n\r\n" +
                        chunked_hidden);
    EXPECT_EQ(connection.read().result_int(), 405);
    // The connection stays open after that 405, and the next request is served normally.
    EXPECT_EQ(connection.get("/ready").result_int(), 200);
    // None of the refusals above may count as an internal error.
    EXPECT_EQ(server->internal_errors(), 0u);
}

// The target carries bytes that are not valid UTF-8; the logged line must still be valid UTF-8
// JSON.
TEST_F(ServiceTest, TheAccessLogStaysValidUtf8WhateverTheTargetHolds) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
    {
        // The log and server live in this scope and are gone before the file is rewound and read.
        AccessLog written(file.get());
        ServerConfig config;
        config.allowed_origins = {"app://localhost"};
        Server logged(config, *router, written);
        ASSERT_TRUE(logged.start());
        TestConnection connection(logged.port());
        // \xff and \xfe are never valid, \xd0 lacks its continuation byte, and \xc3 is followed by
        // a byte that is no continuation.
        connection.send_raw("GET /v1/\xff\xfe/\xd0?q=\xc3\x28 HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(connection.read().result_int(), 404);
    }
    std::rewind(file.get());
    std::string text(4096, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file.get()));
    EXPECT_TRUE(is_valid_utf8(text)) << text;
    const auto line = json::parse(text.substr(0, text.find('\n')));
    // Invalid bytes become uppercase %XX while valid ones stay, so \xc3\x28 becomes %C3(.
    EXPECT_EQ(line.at("path"), "/v1/%FF%FE/%D0?q=%C3(");
}

// The headers never end, so only the 300 ms request timeout can close the connection; the 10 s
// bound leaves room on a slow machine.
TEST_F(ServiceTest, SlowClientsAreCutOff) {
    ServerConfig config;
    config.limits.request_timeout = std::chrono::milliseconds(300);
    start(config);
    auto connection = connect();
    connection.send_raw("GET /ready HTTP/1.1\r\nHost: x\r\n"); // never finishes its headers
    const auto began = std::chrono::steady_clock::now();
    EXPECT_TRUE(connection.closed_by_peer());
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
}

TEST_F(ServiceTest, TooManyRequestsFromOneClientGet429) {
    ServerConfig config;
    config.limits.requests_per_second = 5; // bursts of 10
    start(config);
    auto connection = connect();
    int refused = 0;
    // Thirty requests back to back give the bucket little time to refill, so well over half must
    // be refused.
    for (int i = 0; i < 30; ++i) {
        const auto response = connection.get("/ready");
        if (response.result_int() == 429) {
            ++refused;
            EXPECT_EQ(json_of(response).at("error").at("code"), "rate_limited");
        }
    }
    EXPECT_GE(refused, 15);

    // Preflights count as requests too.
    ServerConfig preflights;
    preflights.limits.requests_per_second = 5;
    start(preflights);
    auto asking = connect();
    refused = 0;
    for (int i = 0; i < 30; ++i)
        refused +=
            asking
                .request(http::verb::options, "/ready",
                         {{"Origin", "app://localhost"}, {"Access-Control-Request-Method", "GET"}})
                .result_int() == 429;
    EXPECT_GE(refused, 15);
}

// Below the lowest free descriptor number every one is taken: a limit there allows no new one.
rlim_t lowest_free_descriptor() {
    // dup returns the lowest unused descriptor number; it is closed at once, so that number is
    // free again.
    const int probe = ::dup(0);
    ::close(probe);
    return static_cast<rlim_t>(probe);
}

// With the limit at the lowest free number the server can accept no socket; both waiting clients
// must be closed, not left pending.
TEST_F(ServiceTest, OutOfDescriptorsAWaitingClientIsClosedAndTheServiceRecovers) {
    TestConnection first;
    TestConnection second;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit exhausted = saved;
    exhausted.rlim_cur = lowest_free_descriptor();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &exhausted), 0);
    first.connect(server->port());
    second.connect(server->port());
    // Both closures are read while the limit is still lowered.
    const bool first_closed = first.closed_by_peer();
    const bool second_closed = second.closed_by_peer();
    // The limit is restored before the EXPECTs, so failing checks never leave the process without
    // descriptors.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_TRUE(first_closed) << "a client the service cannot take must not hang";
    EXPECT_TRUE(second_closed);
    // With descriptors again, the service answers after its short pause.
    EXPECT_EQ(connect().get("/ready").result_int(), 200);
}

// A large answer to a slow reader must be sent in full while stop runs, and an idle keep-alive
// connection must be closed.
TEST_F(ServiceTest, StoppingFinishesAnswersInProgressAndClosesIdleConnections) {
    // A reader that takes the answer slowly: the server is still writing when it stops.
    boost::asio::io_context context;
    tcp::socket slow(context);
    slow.open(tcp::v4());
    // A small receive buffer keeps the server blocked mid-write once the peer stops reading.
    slow.set_option(boost::asio::socket_base::receive_buffer_size(4096));
    slow.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), server->port()));
    boost::asio::write(slow, boost::asio::buffer(std::string(
                                 "GET /v1/knowledge/quests/graph?lang=ru&mode=regular HTTP/1.1\r\n"
                                 "Host: x\r\n\r\n")));
    std::string received(1024, '\0');
    // Reading the first bytes proves the answer has started before stop is called.
    received.resize(slow.read_some(boost::asio::buffer(received)));

    // This connection has finished one request and now sits idle on keep-alive.
    auto idle = connect();
    EXPECT_EQ(idle.get("/ready").result_int(), 200);

    // stop runs on another thread because it waits for the slow answer, which only finishes as the
    // loop below reads it.
    auto stopping = std::async(std::launch::async, [this] { server->stop(); });
    EXPECT_TRUE(idle.closed_by_peer());
    beast::error_code error;
    std::array<char, 4096> chunk{};
    // Reads until the server closes; on error read_some returns 0, so the last append adds
    // nothing.
    while (!error)
        received.append(chunk.data(), slow.read_some(boost::asio::buffer(chunk), error));
    stopping.get();

    const auto head_end = received.find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos);
    std::smatch length;
    const std::string head = received.substr(0, head_end);
    ASSERT_TRUE(std::regex_search(head, length, std::regex("Content-Length: ([0-9]+)")));
    // Over 256 KiB guarantees the answer could not already fit in the socket buffers when stop
    // began.
    EXPECT_GT(std::stoul(length[1]), 256u * 1024) << "large enough to outlast the socket buffers";
    // The body after the blank line must be exactly Content-Length bytes, proving nothing was cut.
    EXPECT_EQ(received.size() - head_end - 4, std::stoul(length[1])) << "the answer was cut";
    EXPECT_NO_THROW(json::parse(received.substr(head_end + 4)));
}

// A session route must go through the authenticator: refused without the right bearer token, and
// refused when no authenticator is given.
TEST(ServiceAuthentication, PathsForSignedInUsersGoThroughTheAuthenticator) {
    Router router;
    router.add({http::verb::get, "/v1/account/me", Access::session, false,
                [](const Request& request) -> std::expected<Answer, HttpError> {
                    // principal is filled from what the authenticator returned.
                    return json_answer(json::object{{"user", request.principal->user_id}});
                }});
    AccessLog log(nullptr);
    const auto authenticator = [](const Request& request,
                                  Access) -> std::expected<Principal, HttpError> {
        // Only this exact value is accepted; anything else, including a missing header, gives 401.
        if (request.authorization != "Bearer good")
            return std::unexpected(HttpError{401, "Session expired. Sign in again"});
        return Principal{"user-1", "member"};
    };
    Server guarded({}, router, log, authenticator);
    ASSERT_TRUE(guarded.start());
    TestConnection connection(guarded.port());
    EXPECT_EQ(connection.get("/v1/account/me").result_int(), 401);
    const auto allowed = connection.get("/v1/account/me", {{"Authorization", "Bearer good"}});
    EXPECT_EQ(json_of(allowed).at("user"), "user-1");

    // The same router without an authenticator must still refuse the session route.
    Server open({}, router, log);
    ASSERT_TRUE(open.start());
    EXPECT_EQ(TestConnection(open.port()).get("/v1/account/me").result_int(), 401)
        << "no authenticator, no access";
}

} // namespace
} // namespace nox::service
