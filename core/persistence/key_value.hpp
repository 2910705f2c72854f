#pragma once

#include "persistence/database.hpp"

#include <boost/json.hpp>
#include <map>

namespace nox::persistence {

namespace json = boost::json;

inline constexpr std::string_view journal_key = "nox-journal-v1";
inline constexpr std::size_t max_storage_value_bytes = 2'000'000;
// The journal may hold 500 sessions of up to 1 000 raids each, so a long-time player's journal
// outgrows the common limit; refusing it would silently stop saving new raids. This bound still
// keeps one call's cost in hand (a parse and a table rebuild of some 130 000 raids).
inline constexpr std::size_t max_journal_value_bytes = 32'000'000;

// The size limit of a key's values.
std::size_t max_value_bytes(std::string_view key);

// The allowed keys, plus the interface's version 3 quest-graph cache keys.
bool is_allowed_storage_key(std::string_view key);
bool is_quest_graph_v3_key(std::string_view key);
std::expected<void, std::string> check_storage_key(std::string_view key);

// The value rules in their order; answers the parsed value (built on `storage`)
// so that the journal rebuild reads the text only once.
std::expected<json::value, std::string>
check_storage_value(std::string_view key, std::string_view value, json::storage_ptr storage = {});

// The five key-value commands. Input is checked before the lock is taken.
std::expected<std::optional<std::string>, std::string> storage_get(Database& database,
                                                                   std::string_view key);
std::expected<void, std::string> storage_set(Database& database, std::string_view key,
                                             std::string_view value);
std::expected<void, std::string> storage_remove(Database& database, std::string_view key);
std::expected<void, std::string> storage_import(Database& database,
                                                const std::map<std::string, std::string>& records);
std::expected<bool, std::string> storage_integrity(Database& database);

} // namespace nox::persistence
