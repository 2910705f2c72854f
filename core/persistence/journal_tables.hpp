#pragma once

#include "persistence/database.hpp"

#include <boost/json.hpp>

namespace nox::persistence {

namespace json = boost::json;

// Rebuild: leaves sessions, raids and encounters holding exactly the rows of the
// journal store envelope, as emptying and refilling them would (writing only the rows that
// differ), or fails with the rule's text before writing anything. Runs inside the caller's
// transaction with the lock held; the caller rolls back on failure. The first overload takes
// the envelope already parsed.
std::expected<void, std::string> rebuild_journal_tables(Connection& connection,
                                                        const json::value& journal);
std::expected<void, std::string> rebuild_journal_tables(Connection& connection,
                                                        std::string_view journal_text);

// Clear: empties the three tables.
std::expected<void, std::string> clear_journal_tables(Connection& connection);

} // namespace nox::persistence
