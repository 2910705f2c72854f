/*
 * Looks up localized text with fallbacks, and computes a world's content digest as a 64-bit FNV-1a
 * hash over the JSON of each part, taken in a fixed order.
 */
#include "data/world.hpp"

#include <boost/json.hpp>
#include <fmt/format.h>

namespace nox::service {

// A requested language whose text is empty falls through to English, which is returned even when
// empty; e.g. {"en":"Map","ru":""} with "ru" gives "Map". The reference points into `text` or at a
// static empty string.
const std::string& localized(const Localized& text, const std::string& lang) {
    static const std::string empty;
    if (const auto found = text.find(lang); found != text.end() && !found->second.empty())
        return found->second;
    if (const auto english = text.find("en"); english != text.end())
        return english->second;
    return text.empty() ? empty : text.begin()->second;
}

namespace {

void fnv1a(std::uint64_t& hash, std::string_view bytes) {
    for (const unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
}

template <typename T> void digest(std::uint64_t& hash, const std::vector<T>& rows) {
    for (const auto& row : rows)
        fnv1a(hash, boost::json::serialize(boost::json::value_from(row)));
    // Marks where each list ends, so the same rows split differently between two lists give a
    // different hash.
    fnv1a(hash, "|");
}

} // namespace

std::string world_revision(const World& world) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    fnv1a(hash, boost::json::serialize(boost::json::value_from(world.info)));
    digest(hash, world.traders);
    digest(hash, world.maps);
    digest(hash, world.quests);
    digest(hash, world.items);
    digest(hash, world.barters);
    digest(hash, world.crafts);
    digest(hash, world.hideout);
    digest(hash, world.seasons);
    digest(hash, world.prices);
    digest(hash, world.players);
    digest(hash, world.guides);
    return fmt::format("{:016x}", hash);
}

} // namespace nox::service
