#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace nox {

// The append-only support log: one JSON object {"at","event","detail"} per line in
// <data folder>/logs/nox-desktop.jsonl. Each entry opens, appends and closes the file, so a
// line is on disk when the call returns; writers on different threads never interleave.
class DiagnosticsLog {
  public:
    using DataFolderResolver = std::function<std::expected<std::filesystem::path, std::string>()>;

    explicit DiagnosticsLog(DataFolderResolver data_folder)
        : data_folder_(std::move(data_folder)) {}

    std::expected<void, std::string> write(std::string_view event, std::string_view detail);

  private:
    DataFolderResolver data_folder_;
    std::mutex write_mutex_;
};

// Keeps A-Z, a-z, 0-9, "_" and "-", at most 80 of them.
std::string clean_event_name(std::string_view event);

// The line for one entry, line feed included.
std::string format_diagnostics_line(std::string_view at, std::string_view event,
                                    std::string_view detail);

} // namespace nox
