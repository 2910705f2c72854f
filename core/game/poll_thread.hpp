#pragma once

#include <chrono>
#include <functional>
#include <stop_token>
#include <thread>

namespace nox::game {

// Waits `interval` or until stop is requested; false when stopped.
using PollWait = std::function<bool(std::stop_token, std::chrono::milliseconds)>;

bool wait_unless_stopped(std::stop_token stop, std::chrono::milliseconds interval);

// Runs `round` at once and then after every wait, on a thread of its own, until destroyed;
// destruction wakes the wait and joins.
class PollThread {
  public:
    PollThread(std::chrono::milliseconds interval, std::function<void()> round,
               PollWait wait = wait_unless_stopped);

  private:
    std::jthread thread_;
};

} // namespace nox::game
