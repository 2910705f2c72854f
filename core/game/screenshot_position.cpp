/*
 * Finds the newest screenshot image in a folder and turns it into a position result. When a
 * position file beside it, the same name with extension nox.json, can be read, that file alone
 * decides. Otherwise the world position in the file name is projected through the named map's
 * calibration. ScanResult gathers fields as they are found and builds the single JSON shape every
 * outcome returns, with the map and position fields nulled unless the status is parsed.
 */
#include "game/screenshot_position.hpp"

#include "game/game_location.hpp"
#include "game/map_calibration.hpp"
#include "game/screenshot_name.hpp"
#include "platform/known_folders.hpp"
#include "support/ascii.hpp"
#include "support/files.hpp"
#include "support/utf8.hpp"

#include <cmath>
#include <fstream>
#include <sstream>

namespace nox::game {

namespace fs = std::filesystem;

namespace {

// A position file holds a map name and two numbers.
constexpr std::size_t max_position_file_bytes = 64 * 1024;

bool is_image_file_name(const fs::path& path) {
    // Compared in lower case, so "old.PNG" and "newer.Jpeg" count as images.
    const std::string extension = ascii_lower(path.extension().native());
    return extension == ".png" || extension == ".jpg" || extension == ".jpeg" ||
           extension == ".bmp";
}

struct Sidecar {
    std::string map;
    double x_percent, y_percent;
};

// Accepts an object with named keys, where extra keys are ignored, or an array of exactly three
// values. A missing value, a non-string map or a non-number percentage gives nullopt.
std::optional<Sidecar> parse_sidecar(const std::string& text) {
    std::error_code error;
    const json::value value = json::parse(text, error);
    if (error)
        return std::nullopt;
    const json::value *map = nullptr, *x = nullptr, *y = nullptr;
    if (const auto* object = value.if_object()) {
        map = object->if_contains("map");
        x = object->if_contains("x_percent");
        y = object->if_contains("y_percent");
    } else if (const auto* array = value.if_array(); array && array->size() == 3) {
        map = &(*array)[0];
        x = &(*array)[1];
        y = &(*array)[2];
    }
    if (!map || !x || !y || !map->is_string() || !x->is_number() || !y->is_number())
        return std::nullopt;
    return Sidecar{std::string(map->get_string()), x->to_number<double>(), y->to_number<double>()};
}

bool is_percent(double value) {
    // Both ends are inclusive; NaN and infinities fail isfinite.
    return std::isfinite(value) && value >= 0 && value <= 100;
}

class ScanResult {
  public:
    json::object unavailable(std::string_view reason) { return result("unavailable", reason); }
    json::object parsed(std::string_view reason) { return result("parsed", reason); }

    json::value path = nullptr;
    json::value map = nullptr, x_percent = nullptr, y_percent = nullptr;
    json::value world_x = nullptr, world_y = nullptr, world_z = nullptr, layer = nullptr;

  private:
    // The path is kept on failure as well, so a failed scan still names the file it looked at.
    json::object result(std::string_view status, std::string_view reason) {
        const bool success = status == "parsed";
        const auto only_on_success = [&](const json::value& v) {
            return success ? v : nullptr;
        };
        return {
            {"status", status},
            {"reason", reason},
            {"path", path},
            {"map", only_on_success(map)},
            {"x_percent", only_on_success(x_percent)},
            {"y_percent", only_on_success(y_percent)},
            {"world_x", only_on_success(world_x)},
            {"world_y", only_on_success(world_y)},
            {"world_z", only_on_success(world_z)},
            {"layer", only_on_success(layer)},
        };
    }
};

json::object from_sidecar(ScanResult& result, const std::string& text) {
    const auto sidecar = parse_sidecar(text);
    if (!sidecar)
        return result.unavailable("invalid_position_sidecar");
    // The map only has to be non-blank after trimming; it is stored untrimmed, as written in the
    // file.
    if (trim_ascii_space(sidecar->map).empty() || !is_percent(sidecar->x_percent) ||
        !is_percent(sidecar->y_percent))
        return result.unavailable("invalid_position_values");
    result.map = sidecar->map;
    result.x_percent = sidecar->x_percent;
    result.y_percent = sidecar->y_percent;
    return result.parsed("validated_sidecar");
}

json::object from_file_name(ScanResult& result, const fs::path& screenshot,
                            const std::optional<std::string>& map, std::string_view dataset) {
    const std::string stem = screenshot.stem().native();
    // A stem that is not UTF-8 reports the same reason as one without a position.
    if (!is_valid_utf8(stem))
        return result.unavailable("coordinates_not_confirmed");
    const auto position = world_position_in_name(stem);
    if (!position)
        return result.unavailable("coordinates_not_confirmed");
    if (!map || trim_ascii_space(*map).empty())
        return result.unavailable("map_not_detected");
    const auto maps = parse_map_calibrations(dataset);
    if (!maps)
        return result.unavailable("map_calibrations_unavailable");
    const MapCalibration* calibration = find_calibration(*maps, *map);
    if (!calibration)
        return result.unavailable("map_calibration_not_found");
    const auto [x, y, z] = *position;
    // The projection uses x and z; y, the height, only picks the layer below.
    const MapPoint point = project(*calibration, x, z);
    if (!is_percent(point.x_percent) || !is_percent(point.y_percent))
        return result.unavailable("position_outside_map");
    // The stored name is the calibration's normalized name, not the map text passed in.
    result.map = calibration->normalized_name;
    result.x_percent = point.x_percent;
    result.y_percent = point.y_percent;
    result.world_x = x;
    result.world_y = y;
    result.world_z = z;
    // The layer stays null when no layer covers this height.
    if (auto layer = layer_at(*calibration, y))
        result.layer = *layer;
    return result.parsed("validated_screenshot_filename");
}

} // namespace

std::expected<fs::path, std::string> default_screenshots_folder() {
    const auto documents = platform::documents_folder();
    if (!documents)
        return std::unexpected("screenshots_path_unavailable");
    return *documents / "Escape from Tarkov" / "Screenshots";
}

std::expected<fs::path, std::string> newest_screenshot(const std::optional<std::string>& folder) {
    fs::path where;
    if (folder) {
        // The system cuts a path at a NUL: the folder before it is not the one asked for.
        if (folder->find('\0') != std::string::npos)
            return std::unexpected("screenshots_folder_unavailable");
        where = *folder;
    } else {
        auto fallback = default_screenshots_folder();
        // The error string from default_screenshots_folder is passed on unchanged.
        if (!fallback)
            return fallback;
        where = std::move(*fallback);
    }
    std::error_code error;
    fs::directory_iterator it(where, error);
    if (error)
        return std::unexpected("screenshots_folder_unavailable");
    std::optional<fs::path> newest;
    fs::file_time_type newest_time;
    // An error while advancing ends the listing, and images found up to then still count.
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error)
            break;
        const auto& entry = *it;
        std::error_code entry_error;
        // A directory named like an image is skipped, and so is any entry whose type or time
        // cannot be read.
        if (!is_image_file_name(entry.path()) || entry.is_directory(entry_error))
            continue;
        const auto written = entry.last_write_time(entry_error);
        if (entry_error)
            continue;
        // ">=" keeps the later-listed of equal times, as a stable sort's last element would.
        if (!newest || written >= newest_time) {
            newest = entry.path();
            newest_time = written;
        }
    }
    if (!newest)
        return std::unexpected("screenshot_not_found");
    return *newest;
}

json::object scan_latest_screenshot(const std::optional<std::string>& folder,
                                    const std::optional<std::string>& map,
                                    std::string_view dataset) {
    ScanResult result;
    const auto screenshot = newest_screenshot(folder);
    if (!screenshot)
        return result.unavailable(screenshot.error());
    result.path = path_text(*screenshot);

    fs::path sidecar = *screenshot;
    // replace_extension swaps ".png" for ".nox.json", so "a_1,2,3.png" pairs with
    // "a_1,2,3.nox.json".
    sidecar.replace_extension("nox.json");
    // Reads at most 64 KiB. When no text comes back, the file name decides; the tests expect a
    // FIFO, or a link to a device, to fall back this way.
    if (const auto text = read_whole_file(sidecar, max_position_file_bytes))
        return from_sidecar(result, *text);
    return from_file_name(result, *screenshot, map, dataset);
}

} // namespace nox::game
