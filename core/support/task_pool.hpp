#pragma once

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <functional>

namespace nox {

// The core's pool for slow work (account calls over HTTP) that must not block the main loop.
class TaskPool {
  public:
    explicit TaskPool(std::size_t threads = 4) : pool_(threads) {}
    ~TaskPool() { pool_.join(); }
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    void submit(std::function<void()> task) { boost::asio::post(pool_, std::move(task)); }

  private:
    boost::asio::thread_pool pool_;
};

} // namespace nox
