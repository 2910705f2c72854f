// The diagnostics log's cleaning of what pages send. Input: the event, a line feed, the detail.
#include "diagnostics/diagnostics_log.hpp"
#include "fuzz_input.hpp"
#include "support/utf8.hpp"

#include <algorithm>
#include <boost/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [event, detail] = nox::fuzz::split_line(nox::fuzz::as_text(data, size));
    const auto cleaned = nox::clean_event_name(event);
    const bool allowed = std::ranges::all_of(cleaned, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
    if (!allowed || cleaned.size() > 80)
        nox::fuzz::fail("a cleaned event name with other characters or longer than 80");
    // Details reach the log as UTF-8 only (the command channel and the game log watcher check
    // it); whatever else they hold, an entry is one line of one JSON object.
    if (!nox::is_valid_utf8(detail))
        return 0;
    const auto line =
        nox::format_diagnostics_line("2026-01-01T00:00:00.000+00:00", cleaned, detail);
    if (line.empty() || line.find('\n') != line.size() - 1)
        nox::fuzz::fail("an entry that is not exactly one line");
    boost::system::error_code error;
    const auto parsed = boost::json::parse(line, error);
    if (error || !parsed.is_object() || parsed.get_object().size() != 3)
        nox::fuzz::fail("an entry that is not a JSON object of three members");
    return 0;
}
