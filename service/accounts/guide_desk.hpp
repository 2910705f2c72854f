#pragma once

#include "accounts/guide_store.hpp"
#include "data/world.hpp"
#include "http/router.hpp"

#include <functional>

namespace nox::service {

// Guide administration for editors: list, read, save and delete guides, their audit, and
// marking the guides of older game versions stale.
class GuideDesk {
  public:
    GuideDesk(GuideStore& store, std::function<std::int64_t()> now)
        : store_(store), now_(std::move(now)) {}

    // Gives editors the world's guides they have not seen yet (published, revision 1).
    std::expected<void, std::string> adopt(const World& world);

    std::expected<boost::json::value, HttpError> list(const std::optional<std::string>& status);
    std::expected<boost::json::value, HttpError> read(const std::string& id);
    std::expected<boost::json::value, HttpError> save(const std::string& id, std::string_view body,
                                                      const std::string& editor);
    std::expected<boost::json::value, HttpError> remove(const std::string& id);
    std::expected<boost::json::value, HttpError> audit(const std::string& id);
    std::expected<boost::json::value, HttpError> mark_stale(const std::string& current_version,
                                                            const std::string& editor);

  private:
    GuideStore& store_;
    std::function<std::int64_t()> now_;
};

// "0.14.6.0.29862" before "0.15.0": numeric parts compared in order.
bool older_game_version(std::string_view version, std::string_view than);

// The administration paths under "/internal/v1/admin/guides"; every one needs an editorial role.
void add_guide_administration_routes(Router& router, GuideDesk& desk);

} // namespace nox::service
