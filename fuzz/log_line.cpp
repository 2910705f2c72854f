// The game log's line classifier: every line of the game's logs is outside input.
#include "fuzz_input.hpp"
#include "game/log_classifier.hpp"

#include <algorithm>

// The two parse calls whose results are discarded still run on every input, so a crash inside them
// ends the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace nox::game;
    const auto line = nox::fuzz::as_text(data, size);
    // Any classified event must serialise, and its diagnostics detail must begin with its kind,
    // because find must return 0.
    if (const auto event = classify_line(line)) {
        (void)to_json(*event);
        if (diagnostics_detail(*event).find(event->kind) != 0)
            nox::fuzz::fail("the diagnostics detail does not start with the kind");
    }
    // A task id, when one is found, must be exactly 24 characters, each from 0-9 or a-f.
    if (const auto task = parse_task_id(line)) {
        const bool lower_hex = std::ranges::all_of(
            *task, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
        if (task->size() != 24 || !lower_hex)
            nox::fuzz::fail("a task id that is not 24 lower-case hexadecimal digits");
    }
    (void)parse_queue_seconds(line);
    (void)parse_map_name(line);
    return 0;
}
