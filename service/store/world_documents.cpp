/*
 * Converts between a World and the flat list of kind-tagged, numbered JSON documents the stores
 * keep. write_world_documents hands over the info at position 0, then each list kind in a fixed
 * order, numbering rows from 0 within each kind. add_world_document works the other way one
 * document at a time: it sets the info or appends to the matching list. A loader therefore has to
 * feed each kind's documents in position order to get the lists back in their stored order. The
 * boost::json value_from and value_to conversions of each row type do the actual translation.
 */
#include "store/world_documents.hpp"

namespace nox::service {

namespace json = boost::json;

namespace {

// The row is pushed only after value_to has converted it, so a body that does not fit throws and
// leaves rows unchanged.
template <typename T> void append(std::vector<T>& rows, const json::value& body) {
    rows.push_back(json::value_to<T>(body));
}

} // namespace

// A second "info" document overwrites the first, while every other known kind appends; an unknown
// kind changes nothing.
void add_world_document(World& world, std::string_view kind, const json::value& body) {
    if (kind == "info")
        world.info = json::value_to<WorldInfo>(body);
    else if (kind == "traders")
        append(world.traders, body);
    else if (kind == "maps")
        append(world.maps, body);
    else if (kind == "quests")
        append(world.quests, body);
    else if (kind == "items")
        append(world.items, body);
    else if (kind == "barters")
        append(world.barters, body);
    else if (kind == "crafts")
        append(world.crafts, body);
    else if (kind == "hideout")
        append(world.hideout, body);
    else if (kind == "seasons")
        append(world.seasons, body);
    else if (kind == "players")
        append(world.players, body);
    else if (kind == "guides")
        append(world.guides, body);
}

std::expected<void, std::string> write_world_documents(const World& world,
                                                       const WorldDocumentWriter& write) {
    auto write_rows = [&](const char* kind, const auto& rows) -> std::expected<void, std::string> {
        // Positions restart for each kind: three traders get 0, 1 and 2, and the first map gets 0
        // again.
        std::int64_t position = 0;
        for (const auto& row : rows)
            if (auto done = write(kind, position++, json::value_from(row)); !done)
                return done;
        return {};
    };
    if (auto done = write("info", 0, json::value_from(world.info)); !done)
        return done;
    // One kind after another, stopping at the first that fails.
    std::expected<void, std::string> done;
    (void)((done = write_rows("traders", world.traders)) &&
           (done = write_rows("maps", world.maps)) && (done = write_rows("quests", world.quests)) &&
           (done = write_rows("items", world.items)) &&
           (done = write_rows("barters", world.barters)) &&
           (done = write_rows("crafts", world.crafts)) &&
           (done = write_rows("hideout", world.hideout)) &&
           (done = write_rows("seasons", world.seasons)) &&
           (done = write_rows("players", world.players)) &&
           (done = write_rows("guides", world.guides)));
    // Each assignment leaves done holding the latest result, so on success this is the last kind's
    // success, and otherwise the first error, because && evaluates nothing after it.
    return done;
}

} // namespace nox::service
