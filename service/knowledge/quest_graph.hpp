#pragma once

#include "knowledge/knowledge_base.hpp"

#include <boost/json.hpp>

namespace nox::service {

// The quest graph in `lang`: every quest with its trader, map, objectives and rewards, and an
// edge from each prerequisite to the quest that waits on it.
boost::json::object quest_graph(const KnowledgeBase& knowledge, const std::string& lang,
                                const std::string& mode);

// Editorial guides of a quest in `lang` (English ones when there are none in it), newest first.
boost::json::array quest_guides(const KnowledgeBase& knowledge, const std::string& task_id,
                                const std::string& lang);

} // namespace nox::service
