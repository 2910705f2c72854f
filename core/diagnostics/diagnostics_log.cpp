/*
 * Writes support-log entries. write cleans the event name, cuts the detail to 1200 characters,
 * resolves the data folder through the injected resolver and creates <folder>/logs if it is
 * missing. Then, under the mutex, it opens the file for appending, stamps the time, formats one
 * JSON line and writes all of it. Any failure is returned as text, and only an interrupted write
 * is retried.
 */
#include "diagnostics/diagnostics_log.hpp"

#include "support/files.hpp"
#include "support/json_text.hpp"
#include "support/timestamp.hpp"
#include "support/utf8.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace nox {

namespace {

constexpr std::size_t max_event_chars = 80;
constexpr std::size_t max_detail_chars = 1200;

bool allowed_in_event(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

// This must run right after the failing call, before anything else can change errno.
std::string errno_text(std::string_view what, const std::filesystem::path& path) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

} // namespace

std::string clean_event_name(std::string_view event) {
    std::string cleaned;
    for (const char c : event) {
        // The cap counts kept characters, so dropped ones do not use it up: 100 allowed letters
        // give 80.
        if (cleaned.size() == max_event_chars)
            break;
        if (allowed_in_event(c))
            cleaned.push_back(c);
    }
    return cleaned;
}

std::string format_diagnostics_line(std::string_view at, std::string_view event,
                                    std::string_view detail) {
    std::string line = "{\"at\":";
    append_json_string(line, at);
    line += ",\"event\":";
    append_json_string(line, event);
    line += ",\"detail\":";
    append_json_string(line, detail);
    line += "}\n";
    return line;
}

std::expected<void, std::string> DiagnosticsLog::write(std::string_view event,
                                                       std::string_view detail) {
    const auto cleaned = clean_event_name(event);
    // utf8_prefix counts characters, not bytes; the tests cut 1300 two-byte characters to 1200.
    const auto cut = utf8_prefix(detail, max_detail_chars);
    const auto folder = data_folder_();
    if (!folder)
        return std::unexpected(folder.error());
    const auto logs = *folder / "logs";
    std::error_code error;
    std::filesystem::create_directories(logs, error);
    if (error)
        return std::unexpected("cannot create " + logs.string() + ": " + error.message());
    const auto file = logs / "nox-desktop.jsonl";

    // One lock for the time, the open and the append keeps lines whole and in time order.
    std::scoped_lock lock(write_mutex_);
    const FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (fd.get() < 0)
        return std::unexpected(errno_text("cannot open", file));
    const auto line = format_diagnostics_line(timestamp_now(), cleaned, cut);
    std::size_t written = 0;
    while (written < line.size()) {
        const auto n = ::write(fd.get(), line.data() + written, line.size() - written);
        // A write interrupted before any byte is retried. A return of zero is treated as a
        // failure, so the loop cannot spin.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::unexpected(errno_text("cannot write", file));
        written += static_cast<std::size_t>(n);
    }
    return {};
}

} // namespace nox
