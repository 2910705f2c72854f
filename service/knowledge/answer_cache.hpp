#pragma once

#include "http/answer.hpp"

#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace nox::service {

// Answers built from one data revision, kept by key up to a number of bytes; the answer used
// least recently goes first. Only answers that exist are kept: a key that builds nothing (an
// unknown name) costs no room, so anonymous requests cannot push the real answers out.
class AnswerCache {
  public:
    explicit AnswerCache(std::size_t capacity_bytes) : capacity_bytes_(capacity_bytes) {}

    // The payload kept under `key`, built (and kept when not null) on first use.
    SharedPayload get(const std::string& key, const std::function<SharedPayload()>& build);

    std::size_t bytes() const;

  private:
    struct Entry {
        std::string key;
        SharedPayload payload;
        std::size_t bytes;
    };
    void keep(const std::string& key, const SharedPayload& payload);

    const std::size_t capacity_bytes_;
    mutable std::mutex mutex_;
    std::list<Entry> recent_; // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> entries_;
    std::size_t bytes_ = 0;
};

} // namespace nox::service
