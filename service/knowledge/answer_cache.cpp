/*
 * Keeps built payloads in a byte-bounded, least-recently-used cache: a list ordered most recent
 * first holds the entries, a map from key to list position finds them, and one mutex guards both
 * along with the byte total. get builds outside the lock, so concurrent misses may build one key
 * twice, and keep stores only the first.
 */
#include "knowledge/answer_cache.hpp"

namespace nox::service {

namespace {
std::size_t cost(const std::string& key, const Payload& payload) {
    return key.size() + payload.content_type.size() + payload.plain.size() + payload.gzip.size();
}
} // namespace

SharedPayload AnswerCache::get(const std::string& key,
                               const std::function<SharedPayload()>& build) {
    {
        std::lock_guard lock(mutex_);
        if (const auto found = entries_.find(key); found != entries_.end()) {
            recent_.splice(recent_.begin(), recent_, found->second);
            return found->second->payload;
        }
    }
    auto payload = build();
    if (payload)
        keep(key, payload);
    return payload;
}

void AnswerCache::keep(const std::string& key, const SharedPayload& payload) {
    const auto bytes = cost(key, *payload);
    if (bytes > capacity_bytes_)
        return;
    std::lock_guard lock(mutex_);
    if (entries_.contains(key)) // built by another request meanwhile
        return;
    // Evicts from the least recently used end until the new entry fits; it cannot run dry, since
    // bytes is at most the capacity.
    while (bytes_ + bytes > capacity_bytes_) {
        bytes_ -= recent_.back().bytes;
        entries_.erase(recent_.back().key);
        recent_.pop_back();
    }
    recent_.push_front({key, payload, bytes});
    entries_.emplace(key, recent_.begin());
    bytes_ += bytes;
}

std::size_t AnswerCache::bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

} // namespace nox::service
