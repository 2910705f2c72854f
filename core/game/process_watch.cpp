/*
 * Detects the game's process by executable name and turns each change between stopped and running
 * into log lines and an event. GameProcessDetector compares one snapshot of running names with the
 * last, and GameProcessWatch runs it on its PollThread, writing both transitions to the
 * diagnostics log and sending "nox:game-exit" to every window only on exit.
 */
#include "game/process_watch.hpp"

#include "platform/process_list.hpp"
#include "support/ascii.hpp"

#include <algorithm>
#include <utility>

namespace nox::game {

bool is_game_executable(std::string_view name) {
    const std::string lower = ascii_lower(name);
    return lower == "escapefromtarkov.exe" || lower == "escapefromtarkov_be.exe";
}

bool any_game_executable(std::span<const std::string> names) {
    return std::ranges::any_of(names,
                               [](const std::string& name) { return is_game_executable(name); });
}

GameProcessDetector::Change GameProcessDetector::round() {
    const bool running = any_game_executable(platform::running_executable_names());
    // Stores this round's state and yields the last; seen_ starts false, so a first round with the
    // game stopped yields none.
    const bool was_running = std::exchange(seen_, running);
    if (running == was_running)
        return Change::none;
    return running ? Change::started : Change::exited;
}

GameProcessWatch::GameProcessWatch(EventEmitter& events, DiagnosticsLog& diagnostics,
                                   std::chrono::milliseconds interval, PollWait wait)
    : events_(events), diagnostics_(diagnostics),
      thread_(
          interval,
          [this] {
              switch (detector_.round()) {
              case GameProcessDetector::Change::none:
                  break;
              case GameProcessDetector::Change::started:
                  (void)diagnostics_.write("game_process", "running");
                  break;
              case GameProcessDetector::Change::exited:
                  (void)diagnostics_.write("game_process", "exited");
                  // Exit alone is sent to the windows; a start is only logged.
                  events_.emit_all("nox:game-exit", nullptr);
                  break;
              }
          },
          std::move(wait)) {}

} // namespace nox::game
