#pragma once

#include "data/world.hpp"

#include <boost/json.hpp>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace nox::service {

// The world as the stores keep it: the info and every trader, map, quest, … as one JSON
// document each, tagged with its kind and numbered in order; prices are rows of their own.

// Adds one stored document to `world`; kinds it does not know are left out. Throws on a
// document that does not fit its kind.
void add_world_document(World& world, std::string_view kind, const boost::json::value& body);

using WorldDocumentWriter = std::function<std::expected<void, std::string>(
    const char* kind, std::int64_t position, const boost::json::value& body)>;

// Hands every document of `world` to `write` in order; stops at the first failure.
std::expected<void, std::string> write_world_documents(const World& world,
                                                       const WorldDocumentWriter& write);

} // namespace nox::service
