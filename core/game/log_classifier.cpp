/*
 * Turns single game log lines into GameEvents by looking for fixed markers, and reads the fields
 * some events carry: queue seconds after " real:", a map name made into a lower-case slug and
 * passed through an alias table, and a 24-hex-digit task id. classify_line tests the markers in a
 * fixed order and returns at the first match, so a line bearing several gets the earliest kind.
 * to_json and diagnostics_detail render an event as a JSON object and as short text.
 */
#include "game/log_classifier.hpp"

#include "support/ascii.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <locale.h>
#include <memory>
#include <stdlib.h>

namespace nox::game {

namespace {

// A number beyond a float's range as a float reader gives it: infinity when too large, zero
// when too small (from_chars reports such a number but leaves the value unset). C's reader,
// in the "C" locale so that the decimal point is always ".".
float out_of_range_float(const std::string& token) {
    // A fresh numeric locale on each call, freed on return; if newlocale fails the result is 0.
    const std::unique_ptr<std::remove_pointer_t<locale_t>, decltype(&::freelocale)> c_locale(
        ::newlocale(LC_NUMERIC_MASK, "C", locale_t{}), &::freelocale);
    return c_locale ? ::strtof_l(token.c_str(), nullptr, c_locale.get()) : 0;
}

bool contains(std::string_view line, std::string_view marker) {
    return line.find(marker) != std::string_view::npos;
}

std::optional<std::string> map_alias(std::string_view name) {
    // Whole-name matches only, made after parse_map_name has lowercased the name and turned '_'
    // and ' ' into '-'.
    static constexpr std::pair<std::string_view, std::string_view> aliases[] = {
        {"city", "streets-of-tarkov"},   {"tarkovstreets", "streets-of-tarkov"},
        {"bigmap", "customs"},           {"sandbox", "ground-zero"},
        {"sandbox-high", "ground-zero"}, {"labyrinth", "the-labyrinth"},
        {"laboratory", "the-lab"},       {"rezervbase", "reserve"},
        {"rezerv-base", "reserve"},      {"factory-day", "factory"},
        {"factory-night", "factory"},    {"factory4-day", "factory"},
        {"factory4-night", "factory"},   {"shopping-mall", "interchange"},
    };
    for (const auto& [alias, map] : aliases)
        if (name == alias)
            return std::string(map);
    return std::nullopt;
}

GameEvent task_event(std::string_view line, std::string state) {
    // The id stays empty when no prefix on the line is followed by 24 hex digits.
    return {"task_changed", std::nullopt, std::nullopt, std::move(state), parse_task_id(line)};
}

} // namespace

std::optional<std::uint32_t> parse_queue_seconds(std::string_view line) {
    // Takes the first " real:" and the run of non-space characters after it; e.g. "queue real:
    // 12,6 s" gives "12,6", read as 12.6 and rounded to 13.
    const auto at = line.find(" real:");
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = line.substr(at + 6);
    while (!rest.empty() && is_ascii_space(rest.front()))
        rest.remove_prefix(1);
    std::size_t length = 0;
    while (length < rest.size() && !is_ascii_space(rest[length]))
        ++length;
    std::string token(rest.substr(0, length));
    if (token.empty())
        return std::nullopt;
    for (auto& c : token)
        if (c == ',')
            c = '.';
    // from_chars takes no leading "+", which a float reader accepts.
    const std::size_t skip = token.size() > 1 && token[0] == '+' ? 1 : 0;
    float seconds = 0;
    const char* end = token.data() + token.size();
    const auto [ptr, error] = std::from_chars(token.data() + skip, end, seconds);
    // Leftover characters reject the token, as does "+-", which from_chars would read as negative
    // once the "+" is skipped.
    if ((error != std::errc() && error != std::errc::result_out_of_range) || ptr != end ||
        (skip && token[1] == '-'))
        return std::nullopt;
    if (error == std::errc::result_out_of_range)
        seconds = out_of_range_float(token);
    const double rounded = std::round(static_cast<double>(seconds));
    // NaN and anything rounding to zero or below give 0, not no value; e.g. "0.4" and "-3" both
    // give 0.
    if (std::isnan(rounded) || rounded <= 0)
        return 0u;
    // Large values, infinity included, are clamped to the uint32 maximum.
    if (rounded >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(rounded);
}

std::optional<std::string> parse_map_name(std::string_view line) {
    std::string_view raw;
    // The first of the three markers found in this order decides, even when a later one occurs
    // earlier in the line; a missing comma or ".bundle" leaves the rest of the line.
    if (auto at = line.find("Location: "); at != std::string_view::npos) {
        raw = line.substr(at + 10);
        raw = raw.substr(0, raw.find(','));
    } else if (at = line.find("location: "); at != std::string_view::npos) {
        raw = line.substr(at + 10);
        raw = raw.substr(0, raw.find(','));
    } else if (at = line.find("path:maps/"); at != std::string_view::npos) {
        raw = line.substr(at + 10);
        raw = raw.substr(0, raw.find(".bundle"));
    } else {
        return std::nullopt;
    }
    raw = trim_ascii_space(raw);
    if (raw.empty() || raw.size() > 64)
        return std::nullopt;
    // E.g. "path:maps/Factory_Day.bundle" gives "Factory_Day", then "factory-day", then the alias
    // "factory".
    std::string name = ascii_lower(raw);
    for (auto& c : name)
        if (c == '_' || c == ' ')
            c = '-';
    if (auto alias = map_alias(name))
        return alias;
    return name;
}

std::optional<std::string> parse_task_id(std::string_view line) {
    static constexpr std::string_view prefixes[] = {
        "taskId=", "taskId:", "TaskId=", "TaskId:", "questId=", "questId:", "QuestId=", "QuestId:"};
    for (const auto prefix : prefixes) {
        const auto at = line.find(prefix);
        if (at == std::string_view::npos)
            continue;
        std::string_view rest = line.substr(at + prefix.size());
        while (!rest.empty() && is_ascii_space(rest.front()))
            rest.remove_prefix(1);
        std::size_t digits = 0;
        // Needs 24 hex digits after the prefix and any spaces; fewer gives nothing from that
        // prefix and the next is tried, while a longer run is cut to its first 24.
        while (digits < 24 && digits < rest.size() &&
               std::isxdigit(static_cast<unsigned char>(rest[digits])))
            ++digits;
        if (digits == 24)
            return ascii_lower(rest.substr(0, 24));
    }
    return std::nullopt;
}

std::optional<GameEvent> classify_line(std::string_view line) {
    // The queue time is optional: a MatchingCompleted line without a readable " real:" still gives
    // match_found.
    if (contains(line, "application|MatchingCompleted"))
        return GameEvent{"match_found", std::nullopt, parse_queue_seconds(line), {}, {}};
    if (contains(line, "application|TRACE-NetworkGameCreate") ||
        contains(line, "application|scene preset"))
        return GameEvent{"raid_loaded", parse_map_name(line), {}, {}, {}};
    if (contains(line, "application|GameStarting"))
        return GameEvent{"raid_started", {}, {}, {}, {}};
    if (contains(line, "RaidEnded") || contains(line, "application|GameStopped"))
        return GameEvent{"raid_ended", {}, {}, {}, {}};
    // TaskFinished is tested before TaskFailed and TaskStarted, so a line naming more than one is
    // reported as completed.
    if (contains(line, "TaskFinished"))
        return task_event(line, "completed");
    if (contains(line, "TaskFailed"))
        return task_event(line, "failed");
    if (contains(line, "TaskStarted"))
        return task_event(line, "started");
    if (contains(line, "FleaSold"))
        return GameEvent{"flea_sold", {}, {}, {}, {}};
    return std::nullopt;
}

json::object to_json(const GameEvent& event) {
    const auto text = [](const std::optional<std::string>& value) {
        // Absent fields become JSON null, so every key is present.
        return value ? json::value(*value) : json::value();
    };
    return {
        {"kind", event.kind},
        {"map", text(event.map)},
        {"queueSeconds", event.queue_seconds ? json::value(*event.queue_seconds) : json::value()},
        {"taskState", text(event.task_state)},
        {"taskId", text(event.task_id)},
    };
}

std::string diagnostics_detail(const GameEvent& event) {
    // E.g. "raid_loaded:customs", or "raid_started:-" when there is no map.
    return event.kind + ":" + (event.map ? *event.map : std::string("-"));
}

} // namespace nox::game
