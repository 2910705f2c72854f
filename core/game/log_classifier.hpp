#pragma once

#include "support/json_text.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nox::game {

// What one log line tells about the game: the payload of "nox:game-log-event".
struct GameEvent {
    std::string kind;
    std::optional<std::string> map;
    std::optional<std::uint32_t> queue_seconds;
    std::optional<std::string> task_state;
    std::optional<std::string> task_id;

    bool operator==(const GameEvent&) const = default;
};

// The event of a log line: the first marker rule that holds decides; most lines give none.
std::optional<GameEvent> classify_line(std::string_view line);

// Matchmaking time after " real:", rounded, saturated to 32 bits.
std::optional<std::uint32_t> parse_queue_seconds(std::string_view line);

// The map identifier after "Location: ", "location: " or "path:maps/", through the alias table.
std::optional<std::string> parse_map_name(std::string_view line);

// 24 hexadecimal digits after the first quest-identifier prefix that has them, lower-cased.
std::optional<std::string> parse_task_id(std::string_view line);

json::object to_json(const GameEvent& event);

// "kind:map", or "kind:-" without a map.
std::string diagnostics_detail(const GameEvent& event);

} // namespace nox::game
