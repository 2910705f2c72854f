#pragma once

#include "ocr/ocr_engine.hpp"
#include "ocr/picture.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace nox::ocr {

using PictureLoader = std::function<std::expected<Picture, std::string>()>;
using RecognitionDone = std::function<void(std::expected<std::string, std::string>)>;

struct RecognitionRequest {
    PictureLoader load;
    // After this recognition the engine is released when no other arrives within the delay.
    std::optional<std::chrono::milliseconds> idle_release;
    // Lets `cancel` find the request; empty when the caller will not cancel it.
    std::string job_id;
};

// The one text-recognition engine of the process, on its own worker thread: created on the
// first recognition, used by one recognition at a time in request order, and released on
// request or after an idle delay. Answers are given on the worker thread.
class OcrService {
  public:
    explicit OcrService(std::filesystem::path model_folder);
    ~OcrService();
    OcrService(const OcrService&) = delete;
    OcrService& operator=(const OcrService&) = delete;

    void recognize(RecognitionRequest request, RecognitionDone done);

    // Cancels the waiting or running recognition with this job id; false when there is none.
    bool cancel(std::string_view job_id);

    // Drops the engine once the running recognition has finished; `done` follows the release.
    void release(std::function<void()> done);

    bool engine_loaded() const { return engine_loaded_.load(); }

  private:
    struct Job {
        std::optional<RecognitionRequest> request; // none: a release
        RecognitionDone done;
        std::function<void()> released;
    };
    using Clock = std::chrono::steady_clock;

    void run(std::stop_token stop);
    std::expected<std::string, std::string> recognize_now(const RecognitionRequest& request);
    void drop_engine();

    std::filesystem::path model_folder_;
    std::unique_ptr<OcrEngine> engine_; // worker thread only
    std::atomic<bool> engine_loaded_ = false;

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Job> queue_;
    std::optional<Clock::time_point> release_at_;
    std::string running_job_;
    std::atomic<bool> cancel_running_ = false;

    std::jthread worker_; // last: starts after everything it uses exists
};

} // namespace nox::ocr
