#pragma once

#include "persistence/database.hpp"

#include <boost/json.hpp>

namespace nox::persistence {

namespace json = boost::json;

// The correction and snapshot commands. `record` is the argument as the page sent it.
std::expected<void, std::string> ocr_record_correction(Database& database,
                                                       const json::value& record);
std::expected<void, std::string> ocr_clear_corrections(Database& database);
std::expected<void, std::string> inventory_save_snapshot(Database& database,
                                                         const json::value& record);

} // namespace nox::persistence
