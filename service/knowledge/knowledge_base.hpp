#pragma once

#include "data/names.hpp"
#include "data/world.hpp"
#include "http/answer.hpp"
#include "knowledge/answer_cache.hpp"
#include "knowledge/fingerprint.hpp"
#include "knowledge/forecast.hpp"

#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nox::service {

// One data revision, indexed for the handlers, with the answers built from it so far.
class KnowledgeBase {
  public:
    // `public_url` is the address clients reach the service at; picture addresses start with it.
    KnowledgeBase(World world, std::string public_url);

    const World& world() const { return world_; }
    const std::string& revision() const { return revision_; }
    const std::string& public_url() const { return public_url_; }

    const Quest* quest(std::string_view id) const;
    const Item* item(std::string_view id) const;
    const Trader* trader(std::string_view id) const;
    const GameMap* map(std::string_view id) const;
    // A map by id, normalised name or any of its names, ignoring case and punctuation.
    const GameMap* find_map(std::string_view name) const;
    const Player* player(std::string_view mode, std::string_view nickname) const;
    std::vector<const Guide*> guides(std::string_view task_id) const;
    // Observations of an item in a season, oldest first (several sources may share a time).
    std::span<const Observation> series(std::string_view item_id, std::string_view season_id) const;

    struct Picture {
        SharedPayload png;
        Fingerprint fingerprint;
    };
    const Picture* icon(std::string_view item_id) const;
    const SharedPayload& placeholder_png() const { return placeholder_png_; }

    // Addresses of the pictures on the service's community mirror.
    std::string icon_url(const Item& item) const;
    std::string trader_picture_url(std::string_view trader_id) const;

    // The payload kept under `key` for this revision, built on first use (see AnswerCache).
    SharedPayload cached(const std::string& key,
                         const std::function<SharedPayload()>& build) const {
        return cache_.get(key, build);
    }

  private:
    World world_;
    std::string revision_;
    std::string public_url_;
    std::unordered_map<std::string_view, const Quest*> quests_;
    std::unordered_map<std::string_view, const Item*> items_;
    std::unordered_map<std::string_view, const Trader*> traders_;
    std::unordered_map<std::string_view, const GameMap*> maps_;
    std::unordered_map<std::string, const GameMap*> map_names_;
    std::unordered_map<std::string, const Player*> players_;
    std::unordered_map<std::string_view, std::vector<const Guide*>> guides_;
    std::map<std::pair<std::string, std::string>, std::vector<Observation>> series_;
    std::unordered_map<std::string_view, Picture> icons_;
    SharedPayload placeholder_png_;

    mutable AnswerCache cache_;
};

// RFC 3339 text of a Unix time.
std::string unix_timestamp(std::int64_t seconds);

} // namespace nox::service
