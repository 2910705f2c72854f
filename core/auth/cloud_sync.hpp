#pragma once

#include <boost/json.hpp>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nox::auth {

// One local change, as the interface's outbox holds it.
struct SyncMutation {
    std::string mutation_id;
    std::string domain;
    std::string entity_id;
    std::uint64_t base_revision = 0;
    std::optional<std::string> value; // JSON text; none with `deleted`
    bool deleted = false;
};

struct SyncRequest {
    std::string device_id;
    std::string device_name;
    std::uint64_t cursor = 0;
    std::vector<SyncMutation> mutations;
};

inline constexpr std::string_view sync_signed_out_text = "Sign in before synchronization";

// POST /v1/account/sync: sends the changes and answers the service's exchange with the members
// {cursor, has_more, changes, accepted, conflicts, server_time}, each checked.
std::expected<boost::json::value, std::string> exchange_sync_changes(const SyncRequest& request);

// The older whole-state exchange: reads the stored records, lays the local ones over them,
// stores the result and answers {records, updated_at}.
std::expected<boost::json::value, std::string>
sync_desktop_state(const std::map<std::string, std::string>& local_records);

// The exchange's answer in its members' order, or the first missing or mistyped member's text.
std::expected<boost::json::value, std::string> read_sync_response(const boost::json::value& body);

} // namespace nox::auth
