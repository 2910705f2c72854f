/*
 * Runs each queued job on one worker thread under a single mutex. Callers append recognitions or
 * put a release at the front, then wake the worker. The worker takes the front job and unlocks
 * while it loads the picture, builds or drops the engine, recognises, or calls back. After a
 * recognition with an idle delay it sets a deadline, and drops the engine if the queue stays empty
 * until then. cancel shares the running job's id with the worker, along with the flag the engine
 * polls.
 */
#include "ocr/ocr_service.hpp"

#include "platform/process_memory.hpp"

#include <algorithm>

namespace nox::ocr {

namespace {

constexpr std::string_view stopped_error = "text recognition has stopped";

} // namespace

OcrService::OcrService(std::filesystem::path model_folder)
    : model_folder_(std::move(model_folder)),
      worker_([this](std::stop_token stop) { run(std::move(stop)); }) {}

OcrService::~OcrService() {
    // Set first so a recognition inside the engine ends at its next word rather than holding up
    // the join.
    cancel_running_ = true;
    worker_.request_stop();
    worker_.join();
    // Whoever still waits hears that no answer will come.
    for (auto& job : queue_) {
        if (job.done)
            job.done(std::unexpected(std::string(stopped_error)));
        if (job.released)
            job.released();
    }
}

void OcrService::recognize(RecognitionRequest request, RecognitionDone done) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(Job{std::move(request), std::move(done), {}});
    }
    wake_.notify_all();
}

bool OcrService::cancel(std::string_view job_id) {
    // An empty id would match running_job_, which is cleared while the worker idles.
    if (job_id.empty())
        return false;
    std::optional<Job> waiting;
    {
        std::lock_guard lock(mutex_);
        // A running job is only flagged; the worker answers it through its own done.
        if (running_job_ == job_id) {
            cancel_running_ = true;
            return true;
        }
        const auto it = std::ranges::find_if(
            queue_, [&](const Job& job) { return job.request && job.request->job_id == job_id; });
        if (it == queue_.end())
            return false;
        waiting = std::move(*it);
        queue_.erase(it);
    }
    // Answered outside the lock, on the calling thread rather than the worker.
    waiting->done(std::unexpected(std::string(cancelled_error)));
    return true;
}

void OcrService::release(std::function<void()> done) {
    {
        std::lock_guard lock(mutex_);
        // Next in line: a release waits for the running recognition only.
        queue_.push_front(Job{std::nullopt, {}, std::move(done)});
    }
    wake_.notify_all();
}

void OcrService::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        const auto ready = [&] {
            return !queue_.empty() || (release_at_ && Clock::now() >= *release_at_);
        };
        // The wait ends at the deadline, when a job arrives, or on a stop request.
        if (release_at_)
            wake_.wait_until(lock, stop, *release_at_, ready);
        else
            wake_.wait(lock, stop, ready);
        if (stop.stop_requested())
            break;
        if (queue_.empty()) {
            if (release_at_ && Clock::now() >= *release_at_) {
                release_at_.reset();
                lock.unlock();
                drop_engine();
                lock.lock();
            }
            continue;
        }
        Job job = std::move(queue_.front());
        queue_.pop_front();
        // A new job cancels the idle deadline; this recognition may set another.
        release_at_.reset();
        if (!job.request) {
            lock.unlock();
            drop_engine();
            job.released();
            lock.lock();
            continue;
        }
        running_job_ = job.request->job_id;
        // Reset under the lock so a cancellation aimed at an earlier job cannot stop this one.
        cancel_running_ = false;
        lock.unlock();
        auto result = recognize_now(*job.request);
        lock.lock();
        running_job_.clear();
        if (job.request->idle_release)
            release_at_ = Clock::now() + *job.request->idle_release;
        lock.unlock();
        job.done(std::move(result));
        lock.lock();
    }
}

std::expected<std::string, std::string>
OcrService::recognize_now(const RecognitionRequest& request) {
    auto picture = request.load();
    if (!picture)
        return std::unexpected(picture.error());
    // A cancel that arrived while the picture loaded stops the job here, before any engine is
    // created.
    if (cancel_running_)
        return std::unexpected(std::string(cancelled_error));
    if (!engine_) {
        // A failed creation is not kept: the next recognition tries again.
        auto created = OcrEngine::create(model_folder_);
        if (!created)
            return std::unexpected(created.error());
        engine_ = std::move(*created);
        engine_loaded_ = true;
        // This thread creates, uses and drops every engine; the setting waits for the engine
        // library, which loads with the first engine or picture.
        recognize_on_calling_thread_only();
    }
    return engine_->recognize(*picture, cancel_running_);
}

void OcrService::drop_engine() {
    if (!engine_)
        return;
    engine_.reset();
    engine_loaded_ = false;
    platform::return_free_memory();
}

} // namespace nox::ocr
