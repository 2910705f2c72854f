/*
 * Serves a map's SVG picture, falling back to one generated from the map itself. The generator
 * seeds a pseudo-random source from the map id, so a given map always gets the same picture. It
 * writes the SVG text directly and escapes only the name label.
 */
#include "knowledge/map_picture.hpp"

#include "data/sample_world.hpp"

#include <fmt/format.h>

namespace nox::service {

namespace {

// Replaces the four characters that would break element text or a double-quoted attribute. Every
// other byte passes through.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

std::string drawn_picture(const GameMap& map) {
    // The id is hashed byte by byte (xor, then multiply) into the seed. Every shape below draws
    // from random in a fixed order, so adding, removing or reordering a draw changes all later
    // shapes of every drawn map.
    std::uint64_t seed = 1469598103934665603ULL;
    for (const char c : map.id)
        seed = (seed ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    SampleRandom random(seed);
    std::string svg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1000 1000" width="1000" height="1000">)";
    svg += R"(<rect width="1000" height="1000" fill="#26302a"/>)";
    for (int patch = 0; patch < 14; ++patch)
        svg +=
            fmt::format(R"(<ellipse cx="{}" cy="{}" rx="{}" ry="{}" fill="{}" opacity="0.55"/>)",
                        random.between(0, 1000), random.between(0, 1000), random.between(60, 220),
                        random.between(60, 220), patch % 3 == 0 ? "#3b4a35" : "#2f3b2c");
    // Even roads run from the bottom edge (y 1000) to the top (y 0), and odd roads the other way,
    // so every road crosses the picture from edge to edge.
    for (int road = 0; road < 5; ++road) {
        svg += fmt::format(
            R"(<path d="M{} {} C{} {} {} {} {} {}" stroke="#8a8170" stroke-width="{}" fill="none"/>)",
            random.between(0, 1000), road % 2 ? 0 : 1000, random.between(0, 1000),
            random.between(0, 1000), random.between(0, 1000), random.between(0, 1000),
            random.between(0, 1000), road % 2 ? 1000 : 0, random.between(6, 14));
    }
    for (int building = 0; building < 26; ++building)
        svg += fmt::format(
            R"(<rect x="{}" y="{}" width="{}" height="{}" fill="#6b6f73" stroke="#1b1d1f" stroke-width="3"/>)",
            random.between(40, 900), random.between(40, 900), random.between(20, 90),
            random.between(20, 90));
    // Nine faint grid lines each way, at 100 through 900.
    for (int line = 100; line < 1000; line += 100)
        svg += fmt::format(
            R"(<path d="M{0} 0V1000M0 {0}H1000" stroke="#ffffff" stroke-opacity="0.06"/>)", line);
    svg += fmt::format(
        R"(<text x="30" y="60" font-family="sans-serif" font-size="40" fill="#d7d2c4">{}</text></svg>)",
        escaped(localized(map.names, "en")));
    return svg;
}

} // namespace

// Uses find_map's loose name match. A non-empty imported SVG is returned unchanged.
std::optional<std::string> map_picture(const KnowledgeBase& knowledge, std::string_view name) {
    const auto* map = knowledge.find_map(name);
    if (!map)
        return std::nullopt;
    return map->svg.empty() ? drawn_picture(*map) : map->svg;
}

} // namespace nox::service
