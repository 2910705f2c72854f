#pragma once

#include <atomic>
#include <boost/asio/thread_pool.hpp>
#include <cstddef>
#include <functional>

namespace nox::service {

// A few threads for password work: an Argon2id hash takes tens of milliseconds and tens of MiB,
// so it runs here rather than on an I/O thread, where it would hold up every other connection
// of that thread. The queue is bounded: a burst beyond it is refused at once (the caller
// answers 503) instead of making every sign-in wait longer.
class HashingPool {
  public:
    HashingPool(std::size_t threads, std::size_t queue_limit);
    // Waits for the jobs already taken.
    ~HashingPool();
    HashingPool(const HashingPool&) = delete;
    HashingPool& operator=(const HashingPool&) = delete;

    // False, without running it, when `queue_limit` jobs are waiting or running.
    bool try_submit(std::function<void()> job);

    // Waits for the jobs taken so far. Called once the server has stopped, while everything the
    // jobs reach (the accounts, the server's event loops their replies go to) is still there.
    void finish() { pool_.join(); }

  private:
    const std::size_t queue_limit_;
    std::atomic<std::size_t> pending_ = 0;
    boost::asio::thread_pool pool_;
};

} // namespace nox::service
