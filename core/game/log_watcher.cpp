/*
 * Turns text appended to game logs into events. GameLogWatcher's poll thread calls round, which
 * lists the log files of the candidate folders and passes them to LogFollower. The follower keeps
 * an offset per path, reads the bytes appended since the last poll with pread, splits them into
 * lines and classifies each one. Every resulting event is sent to all windows and also written to
 * the diagnostics log.
 */
#include "game/log_watcher.hpp"

#include "game/game_location.hpp"
#include "game/log_files.hpp"
#include "support/files.hpp"
#include "support/utf8.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nox::game {

namespace fs = std::filesystem;

namespace {

// Exactly `size` bytes from `offset`, retrying interrupted reads; nothing on an early end.
std::optional<std::string> read_exactly(const fs::path& file, std::uint64_t offset,
                                        std::size_t size) {
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return std::nullopt;
    std::string bytes(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got =
            ::pread(fd.get(), bytes.data() + done, size - done, static_cast<off_t>(offset + done));
        // An interrupted read retries at the same position; any other error, or end of file before
        // size bytes, gives nothing.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

} // namespace

void LogFollower::poll(const std::vector<fs::path>& files, const EventSink& sink) {
    for (const auto& file : files)
        consume(file, sink);
}

void LogFollower::consume(const fs::path& file, const EventSink& sink) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return;
    const auto length = static_cast<std::uint64_t>(info.st_size);
    FileState& state = files_[file.native()];
    // On first sight only the current length is stored, so lines already in the file never produce
    // events.
    if (!state.seen) {
        state = {length, true};
        return;
    }
    // A file shorter than its stored offset was truncated or replaced, so it is read again from
    // the start.
    if (length < state.offset)
        state.offset = 0;
    if (length == state.offset)
        return;
    const auto size = static_cast<std::size_t>(std::min(length - state.offset, max_chunk));
    const auto bytes = read_exactly(file, state.offset, size);
    if (!bytes)
        return;
    // The offset moves on before the UTF-8 check, so a bad chunk is dropped once instead of being
    // retried on every poll.
    state.offset += size;
    if (!is_valid_utf8(*bytes))
        return;
    std::string_view text = *bytes;
    while (true) {
        // Every piece is classified, including the last one without a newline. A line cut at the
        // chunk end is therefore classified half-written, and its rest starts the next chunk. A
        // trailing '\r' is removed only from lines that end in '\n'.
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r') && end != std::string_view::npos)
            line.remove_suffix(1);
        if (auto event = classify_line(line))
            sink(*event);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

// Members are set up in declaration order, so config_file_, events_, diagnostics_ and follower_
// all exist before thread_ starts calling round.
GameLogWatcher::GameLogWatcher(Options options, EventEmitter& events, DiagnosticsLog& diagnostics)
    : config_file_(std::move(options.config_file)), events_(events), diagnostics_(diagnostics),
      thread_(
          options.interval, [this] { round(); }, std::move(options.wait)) {
    // The first round only notes where each file ends, so nothing can be logged before this.
    (void)diagnostics_.write("game_log_watch", "waiting_for_logs");
}

void GameLogWatcher::round() {
    const auto files = find_log_files(candidate_directories(config_file_));
    follower_.poll(files, [this](const GameEvent& event) {
        events_.emit_all("nox:game-log-event", to_json(event));
        (void)diagnostics_.write("game_log_event", diagnostics_detail(event));
    });
}

} // namespace nox::game
