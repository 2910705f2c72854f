#include "game/process_watch.hpp"

#include "platform/process_list.hpp"
#include "support/ascii.hpp"

#include <algorithm>

namespace nox::game {

bool is_game_executable(std::string_view name) {
    const std::string lower = ascii_lower(name);
    return lower == "escapefromtarkov.exe" || lower == "escapefromtarkov_be.exe";
}

bool any_game_executable(std::span<const std::string> names) {
    return std::ranges::any_of(names,
                               [](const std::string& name) { return is_game_executable(name); });
}

bool GameExitDetector::round() {
    const bool running = any_game_executable(platform::running_executable_names());
    const bool exited = seen_ && !running;
    seen_ = running;
    return exited;
}

GameProcessWatch::GameProcessWatch(EventEmitter& events, std::chrono::milliseconds interval,
                                   PollWait wait)
    : events_(events), thread_(
                           interval,
                           [this] {
                               if (detector_.round())
                                   events_.emit_all("nox:game-exit", nullptr);
                           },
                           std::move(wait)) {}

} // namespace nox::game
