/*
 * Runs PollThread's loop on a jthread: one round at once, then a wait before each further round,
 * stopping when a stop is requested or the wait returns false; the default wait sleeps on a local
 * condition variable that only a stop request wakes early.
 */
#include "game/poll_thread.hpp"

#include <condition_variable>
#include <mutex>

namespace nox::game {

bool wait_unless_stopped(std::stop_token stop, std::chrono::milliseconds interval) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    return !wake.wait_for(lock, stop, interval, [] { return false; });
}

PollThread::PollThread(std::chrono::milliseconds interval, std::function<void()> round,
                       PollWait wait)
    : thread_([interval, round = std::move(round), wait = std::move(wait)](std::stop_token stop) {
          do
              round();
          while (!stop.stop_requested() && wait(stop, interval));
      }) {}

} // namespace nox::game
