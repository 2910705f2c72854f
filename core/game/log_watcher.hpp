#pragma once

#include "diagnostics/diagnostics_log.hpp"
#include "game/log_classifier.hpp"
#include "game/poll_thread.hpp"
#include "support/event_emitter.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace nox::game {

// Follows log files from where they stood when first seen: each poll reads what was appended
// since (at most 256 KiB per file) and turns its lines into events.
class LogFollower {
  public:
    static constexpr std::uint64_t max_chunk = 256 * 1024;
    using EventSink = std::function<void(const GameEvent&)>;

    void poll(const std::vector<std::filesystem::path>& files, const EventSink& sink);

  private:
    struct FileState {
        std::uint64_t offset = 0;
        bool seen = false;
    };
    void consume(const std::filesystem::path& file, const EventSink& sink);

    // Never pruned: a file that disappears keeps its offset.
    std::unordered_map<std::string, FileState> files_;
};

// The log watcher thread: polls the candidate folders' log files every `interval` and sends
// "nox:game-log-event" to every window for each marker line.
class GameLogWatcher {
  public:
    struct Options {
        std::filesystem::path config_file;
        std::chrono::milliseconds interval{2000};
        PollWait wait = wait_unless_stopped;
    };

    GameLogWatcher(Options options, EventEmitter& events, DiagnosticsLog& diagnostics);

  private:
    void round();

    std::filesystem::path config_file_;
    EventEmitter& events_;
    DiagnosticsLog& diagnostics_;
    LogFollower follower_;
    PollThread thread_; // last: stops before the state it uses goes away
};

} // namespace nox::game
