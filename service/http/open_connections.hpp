#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace nox::service {

// The open connections of one kind, so that a stopping server can reach each of them and wait
// until they are gone. A connection adds itself when it starts and removes itself when it ends.
template <typename Connection> class OpenConnections {
  public:
    void add(const std::shared_ptr<Connection>& connection) {
        std::lock_guard lock(mutex_);
        open_.emplace(connection.get(), connection);
    }

    void remove(const Connection* connection) {
        std::lock_guard lock(mutex_);
        open_.erase(connection);
        if (open_.empty())
            emptied_.notify_all();
    }

    // Calls `visit` on every open connection (outside the lock: it may end the connection),
    // then waits until all have closed or `deadline`.
    template <typename Visit>
    void visit_and_wait(Visit visit, std::chrono::steady_clock::time_point deadline) {
        std::vector<std::shared_ptr<Connection>> alive;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [_, connection] : open_)
                if (auto held = connection.lock())
                    alive.push_back(std::move(held));
        }
        for (const auto& connection : alive)
            visit(*connection);
        alive.clear();
        std::unique_lock lock(mutex_);
        emptied_.wait_until(lock, deadline, [this] { return open_.empty(); });
    }

  private:
    std::mutex mutex_;
    std::condition_variable emptied_;
    std::map<const Connection*, std::weak_ptr<Connection>> open_;
};

} // namespace nox::service
