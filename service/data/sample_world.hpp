#pragma once

#include "data/world.hpp"

#include <cstdint>
#include <vector>

namespace nox::service {

// The project's own sample world: traders and maps of the game (their real ids and names),
// with generated quests, items, prices, players and guides. The same `anchor` (Unix seconds,
// the time the newest price observation is made) always gives the same world.
World generate_sample_world(std::int64_t anchor);

// The data revisions the sample world had before `generate_sample_world(anchor)`, oldest first,
// two weeks apart: earlier game versions with other prices and quest experience, and without the
// items added since.
std::vector<World> sample_world_history(std::int64_t anchor);

// Deterministic pseudo-random numbers (splitmix64), shared by the generators.
class SampleRandom {
  public:
    explicit SampleRandom(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // Uniform in [low, high].
    std::int64_t between(std::int64_t low, std::int64_t high);
    // Uniform in [0, 1).
    double unit();
    // Standard normal.
    double normal();
    // A game-style id: 24 hexadecimal digits.
    std::string game_id();

  private:
    std::uint64_t state_;
};

} // namespace nox::service
