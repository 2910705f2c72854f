#pragma once

#include "game/poll_thread.hpp"
#include "support/event_emitter.hpp"

#include <span>
#include <string>
#include <string_view>

namespace nox::game {

// "EscapeFromTarkov.exe" or "EscapeFromTarkov_BE.exe" in any ASCII letter case.
bool is_game_executable(std::string_view name);
bool any_game_executable(std::span<const std::string> names);

// Tells once per running → stopped transition of the game's process.
class GameExitDetector {
  public:
    // One round over the running processes; true when the game was running in the previous
    // round and is not any more.
    bool round();

  private:
    bool seen_ = false;
};

// The process watch thread: checks every `interval` and sends "nox:game-exit" to every window
// when the game has stopped.
class GameProcessWatch {
  public:
    explicit GameProcessWatch(EventEmitter& events,
                              std::chrono::milliseconds interval = std::chrono::seconds(5),
                              PollWait wait = wait_unless_stopped);

  private:
    EventEmitter& events_;
    GameExitDetector detector_;
    PollThread thread_; // last: stops before the detector goes away
};

} // namespace nox::game
