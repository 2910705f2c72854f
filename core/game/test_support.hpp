#pragma once

#include "support/event_emitter.hpp"

#include <boost/json.hpp>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <stop_token>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace boost::json {
// Readable failure messages for JSON values.
inline void PrintTo(const value& v, std::ostream* out) {
    *out << serialize(v);
}
inline void PrintTo(const object& v, std::ostream* out) {
    *out << serialize(v);
}
} // namespace boost::json

namespace nox::game::testing {

// Removes a test's folder. A web process the test started may still be writing into it while it
// goes, so a failed removal is tried again for a while; it never throws (destructors call it).
inline void remove_test_folder(const std::filesystem::path& path) {
    for (int attempt = 0; attempt < 40; ++attempt) {
        std::error_code error;
        std::filesystem::remove_all(path, error);
        if (!error)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// A fresh folder per test under the system's temporary folder, removed afterwards.
class TestFolder {
  public:
    TestFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                ("nox-game-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" +
                 info->name());
        remove_test_folder(path_);
        std::filesystem::create_directories(path_);
    }
    ~TestFolder() { remove_test_folder(path_); }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, std::string_view content,
                       std::ios::openmode mode = std::ios::trunc) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | mode);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

inline void append_file(const std::filesystem::path& path, std::string_view content) {
    write_file(path, content, std::ios::app);
}

// The diagnostics log's entries in `data_folder` as "event detail".
inline std::vector<std::string> diagnostics_lines(const std::filesystem::path& data_folder) {
    std::ifstream in(data_folder / "logs" / "nox-desktop.jsonl");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
        const auto entry = boost::json::parse(line).as_object();
        out.push_back(std::string(entry.at("event").as_string()) + " " +
                      std::string(entry.at("detail").as_string()));
    }
    return out;
}

// Records the events sent to every window.
class RecordingEmitter final : public EventEmitter {
  public:
    struct Event {
        std::string name;
        boost::json::value payload;
    };
    void emit_all(std::string name, const boost::json::value& payload) override {
        std::lock_guard lock(mutex_);
        events_.push_back({std::move(name), payload});
    }
    void emit_to(std::string, std::string, const boost::json::value&) override {
        ADD_FAILURE() << "game events go to every window";
    }
    std::vector<Event> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

// A poll clock the test advances by hand: each wait blocks until `step` (or stop), and the
// test can wait until the loop has finished a given number of rounds.
class StepClock {
  public:
    bool wait(std::stop_token stop, std::chrono::milliseconds interval) {
        std::unique_lock lock(mutex_);
        intervals_.push_back(interval);
        changed_.notify_all();
        const std::size_t ticket = intervals_.size();
        return changed_.wait(lock, stop, [&] { return steps_ >= ticket; });
    }
    // Lets the loop run one more round and returns when that round is done.
    void step() {
        std::unique_lock lock(mutex_);
        ++steps_;
        changed_.notify_all();
        const std::size_t rounds = steps_ + 1;
        changed_.wait(lock, [&] { return intervals_.size() >= rounds; });
    }
    // Returns when the first round is done.
    void started() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !intervals_.empty(); });
    }
    std::vector<std::chrono::milliseconds> intervals() const {
        std::lock_guard lock(mutex_);
        return intervals_;
    }
    auto waiter() {
        return [this](std::stop_token stop, std::chrono::milliseconds interval) {
            return wait(stop, interval);
        };
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::vector<std::chrono::milliseconds> intervals_;
    std::size_t steps_ = 0;
};

} // namespace nox::game::testing
