#pragma once

#include "diagnostics/diagnostics_log.hpp"
#include "game/poll_thread.hpp"
#include "support/event_emitter.hpp"

#include <span>
#include <string>
#include <string_view>

namespace nox::game {

// "EscapeFromTarkov.exe" or "EscapeFromTarkov_BE.exe" in any ASCII letter case.
bool is_game_executable(std::string_view name);
bool any_game_executable(std::span<const std::string> names);

// Tells once per transition of the game's process between stopped and running.
class GameProcessDetector {
  public:
    enum class Change { none, started, exited };
    // One round over the running processes, compared with the previous round.
    Change round();

  private:
    bool seen_ = false;
};

// The process watch thread: checks every `interval`, sends "nox:game-exit" to every window when
// the game has stopped, and writes both transitions to the diagnostics log.
class GameProcessWatch {
  public:
    GameProcessWatch(EventEmitter& events, DiagnosticsLog& diagnostics,
                     std::chrono::milliseconds interval = std::chrono::seconds(5),
                     PollWait wait = wait_unless_stopped);

  private:
    EventEmitter& events_;
    DiagnosticsLog& diagnostics_;
    GameProcessDetector detector_;
    PollThread thread_; // last: stops before the detector goes away
};

} // namespace nox::game
