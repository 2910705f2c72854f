// A screenshot's name as the game writes it, projected onto the map the player is on.
// Input: the map's name, a line feed, then the file name's stem.
#include "game/screenshot_name.hpp"

#include "fuzz_input.hpp"
#include "game/map_calibration.hpp"

#include <cmath>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace nox::game;
    static const auto maps = parse_map_calibrations(map_calibration_dataset());
    if (!maps)
        nox::fuzz::fail("the compiled map calibrations do not parse");
    const auto [map, stem] = nox::fuzz::split_line(nox::fuzz::as_text(data, size));
    const auto position = world_position_in_name(stem);
    if (!position)
        return 0;
    for (const double coordinate : *position)
        if (!std::isfinite(coordinate) || std::abs(coordinate) > 100000)
            nox::fuzz::fail("a world coordinate that is not finite or beyond the world");
    if (const auto* calibration = find_calibration(*maps, map)) {
        const auto [x, y, z] = *position;
        const auto point = project(*calibration, x, z);
        if (!std::isfinite(point.x_percent) || !std::isfinite(point.y_percent))
            nox::fuzz::fail("a projection that is not finite");
        (void)layer_at(*calibration, y);
    }
    return 0;
}
