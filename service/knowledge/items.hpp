#pragma once

#include "knowledge/knowledge_base.hpp"

#include <boost/json.hpp>
#include <optional>

namespace nox::service {

// Items whose name, short name or id contains `text` (any letter case), best matches first.
boost::json::array search_items(const KnowledgeBase& knowledge, const std::string& text,
                                const std::string& lang, std::size_t limit);

// The catalogue, most valuable first, cut to `limit` items.
boost::json::object item_catalog(const KnowledgeBase& knowledge, const std::string& lang,
                                 std::size_t limit);

// Fingerprints of the icons, in catalogue order.
boost::json::object fingerprint_manifest(const KnowledgeBase& knowledge);

// Current prices of every item.
boost::json::object price_update(const KnowledgeBase& knowledge, const std::string& lang);

// What an item is needed for: quests, barters, crafts and hideout levels. Nothing for an
// unknown item.
std::optional<boost::json::object>
item_context(const KnowledgeBase& knowledge, const std::string& item_id, const std::string& lang);

} // namespace nox::service
