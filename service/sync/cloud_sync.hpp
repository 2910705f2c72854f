#pragma once

#include "http/answer.hpp"
#include "http/router.hpp"
#include "sync/sync_store.hpp"

#include <boost/json.hpp>
#include <functional>

namespace nox::service {

struct SyncLimits {
    std::size_t mutations_per_request = 500;
    std::size_t value_bytes = 2'000'000;
    // One answer carries at most this many changes, and stops adding values past the bytes.
    std::size_t changes_per_answer = 500;
    std::size_t answer_value_bytes = 4 * 1024 * 1024;
    // The body a sync request may have: the largest value the desktop's outbox queues (2 000 000
    // bytes of JSON text) travels as a JSON string, where each quote, backslash and line break
    // of the text doubles, so at most 4 000 000 bytes, with room to spare for the envelope.
    std::size_t request_bytes = 8 * 1024 * 1024;
};

// The desktop apps' synchronisation: entity revisions with a cursor per device, and the older
// whole-state copy.
class CloudSync {
  public:
    CloudSync(SyncStore& store, std::function<std::int64_t()> now, SyncLimits limits = {});

    // Applies the body's mutations (each at most once per account, by its id) and answers the
    // changes after the body's cursor: {cursor, has_more, changes, accepted, conflicts,
    // server_time}. A mutation made on another revision than the stored one is refused with the
    // stored entity.
    std::expected<boost::json::value, HttpError> exchange(std::string_view account,
                                                          std::string_view body);

    // {records, updated_at}; 404 before the first PUT.
    std::expected<boost::json::value, HttpError> desktop_state(std::string_view account);
    std::expected<boost::json::value, HttpError> put_desktop_state(std::string_view account,
                                                                   std::string_view body);

    const SyncLimits& limits() const { return limits_; }

  private:
    SyncStore& store_;
    std::function<std::int64_t()> now_;
    SyncLimits limits_;
};

// POST /v1/account/sync and GET, PUT /v1/account/desktop-state.
void add_sync_routes(Router& router, CloudSync& sync);

} // namespace nox::service
