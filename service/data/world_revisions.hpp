#pragma once

#include "data/world.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace nox::service {

// One data revision of the world as it was served: the game content only (no prices, players or
// guides, which change every hour and are no game patch; map pictures left out).
struct WorldRevision {
    std::string revision;
    std::int64_t recorded_at = 0; // Unix seconds
    World world;
};

// The game content of `world`, the part a revision keeps.
World game_content(const World& world);

// The revisions a data file has served, kept beside the world in the same file so that an import
// can be compared with the one before. The newest `kept` revisions remain.
class WorldRevisionLog {
  public:
    virtual ~WorldRevisionLog() = default;

    // Adds the world's game content as the newest revision unless it equals the newest one;
    // answers whether it was added.
    virtual std::expected<bool, std::string> record(const World& world,
                                                    std::int64_t recorded_at) = 0;

    // Oldest first.
    virtual std::expected<std::vector<WorldRevision>, std::string> revisions() = 0;
};

std::expected<std::unique_ptr<WorldRevisionLog>, std::string>
open_world_revision_log(const std::filesystem::path& file, std::size_t kept = 26);

} // namespace nox::service
