#pragma once

#include "http/router.hpp"
#include "knowledge/knowledge_base.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace nox::service {

// The knowledge currently served; replaced whole when the data changes.
class KnowledgeHolder {
  public:
    explicit KnowledgeHolder(std::shared_ptr<const KnowledgeBase> knowledge)
        : knowledge_(std::move(knowledge)) {}
    std::shared_ptr<const KnowledgeBase> get() const {
        std::lock_guard lock(mutex_);
        return knowledge_;
    }
    void set(std::shared_ptr<const KnowledgeBase> knowledge) {
        std::lock_guard lock(mutex_);
        knowledge_ = std::move(knowledge);
    }

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<const KnowledgeBase> knowledge_;
};

using Clock = std::function<std::int64_t()>; // Unix seconds

// Declares every public path of the service.
void add_public_routes(Router& router, const KnowledgeHolder& holder, Clock now);

} // namespace nox::service
