/*
 * Declares the outbox and activity-log commands, the limits they share and the result of checking
 * one mutation.
 */
#pragma once

#include "persistence/database.hpp"

#include <boost/json.hpp>
#include <vector>

namespace nox::persistence {

namespace json = boost::json;

// Caps an enqueued batch, the rows one list returns, and the ids one acknowledge or fail call
// uses.
inline constexpr std::size_t max_sync_mutations = 500;
// Activity rows kept after each record. The trim's SQL in sync_activity_record holds the same 100.
inline constexpr std::size_t kept_sync_activity = 100;
// Entries returned by sync_activity_list, whose SQL holds the same 20.
inline constexpr std::size_t listed_sync_activity = 20;

// The checks of one enqueued mutation, in their order.
struct CheckedMutation {
    // Views into the checked JSON value, valid only while that value lives.
    std::string_view mutation_id;
    std::string_view domain;
    std::string_view entity_id;
};
// Gives the message of the first failed check, or the id, domain and entity strings of a mutation
// that passes.
std::expected<CheckedMutation, std::string> check_sync_mutation(const json::value& mutation);
bool is_accepted_sync_domain(std::string_view domain);

// The seven outbox and activity-log commands.
std::expected<void, std::string> sync_outbox_enqueue(Database& database,
                                                     const json::array& mutations);
std::expected<json::array, std::string> sync_outbox_list(Database& database, std::size_t limit);
std::expected<void, std::string>
sync_outbox_acknowledge(Database& database, const std::vector<std::string>& mutation_ids);
std::expected<void, std::string> sync_outbox_fail(Database& database,
                                                  const std::vector<std::string>& mutation_ids,
                                                  std::string_view error);
std::expected<std::int64_t, std::string> sync_outbox_count(Database& database);
std::expected<void, std::string> sync_activity_record(Database& database, std::string_view status,
                                                      const json::value& detail);
std::expected<json::array, std::string> sync_activity_list(Database& database);

} // namespace nox::persistence
