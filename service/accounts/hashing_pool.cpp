/*
 * Bounds the work handed to the thread pool by counting jobs queued or running: try_submit
 * reserves a slot before posting, and the posted wrapper gives it back when the job returns or
 * throws.
 */
#include "accounts/hashing_pool.hpp"

#include <boost/asio/post.hpp>

namespace nox::service {

HashingPool::HashingPool(std::size_t threads, std::size_t queue_limit)
    : queue_limit_(queue_limit), pool_(threads) {}

HashingPool::~HashingPool() {
    pool_.join();
}

bool HashingPool::try_submit(std::function<void()> job) {
    if (pending_.fetch_add(1) >= queue_limit_) {
        pending_.fetch_sub(1);
        return false;
    }
    boost::asio::post(pool_, [this, job = std::move(job)] {
        struct Done {
            std::atomic<std::size_t>& pending;
            ~Done() { pending.fetch_sub(1); }
        } done{pending_};
        job();
    });
    return true;
}

} // namespace nox::service
