/*
 * Turns encoded bytes, base64 data URLs, raw base64 pixel rows and files into owned Picture
 * handles, with each failure carried as text in std::expected. Every decoding path ends in the
 * engine module's decoder, and owned() wraps the resulting Pix pointer so that PixDeleter later
 * hands it back to the module. file_inside is a separate check that a path names a regular file
 * within a given folder, made before anything reads the file.
 */
#include "ocr/picture.hpp"

#include "ocr/engine_module.hpp"

#include <fstream>
#include <glib.h>
#include <iterator>
#include <system_error>

namespace nox::ocr {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view data_url_prefix = "data:image/";
constexpr std::string_view base64_marker = ";base64,";

// Turns a successful raw pointer into a Picture, which PixDeleter frees from then on; an error
// text passes through unchanged.
std::expected<Picture, std::string> owned(std::expected<Pix*, std::string> picture) {
    if (!picture)
        return std::unexpected(std::move(picture.error()));
    return Picture(*picture);
}

} // namespace

// A picture exists only once the engine library has decoded it, so the library is loaded here.
void PixDeleter::operator()(Pix* pix) const {
    (*engine_module())->destroy_picture(pix);
}

std::expected<Picture, std::string> decode_picture(std::string_view bytes) {
    const auto module = engine_module();
    if (!module)
        return std::unexpected(module.error());
    return owned((*module)->decode_picture(bytes));
}

std::expected<Picture, std::string> decode_data_url(std::string_view url) {
    // The first ";base64," anywhere in the URL counts, and everything after it is the payload;
    // "data:text/plain;base64,..." and a bare file path both fail the test below.
    const auto marker = url.find(base64_marker);
    if (!url.starts_with(data_url_prefix) || marker == std::string_view::npos)
        return std::unexpected(std::string("image is not a picture data URL"));
    const std::string encoded(url.substr(marker + base64_marker.size()));
    gsize length = 0;
    std::unique_ptr<guchar, decltype(&g_free)> decoded(g_base64_decode(encoded.c_str(), &length),
                                                       &g_free);
    // A null result from the base64 decoder becomes zero bytes, so an empty or undecodable payload
    // still reaches decode_picture and gets its error from there.
    return decode_picture(
        std::string_view(reinterpret_cast<const char*>(decoded.get()), decoded ? length : 0));
}

std::expected<Picture, std::string> decode_raw_pixels(std::string_view base64, int width,
                                                      int height, int depth) {
    const auto module = engine_module();
    if (!module)
        return std::unexpected(module.error());
    return owned((*module)->decode_raw_pixels(base64, width, height, depth));
}

std::expected<Picture, std::string> read_picture_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::unexpected("cannot read " + file.string());
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return decode_picture(bytes);
}

std::expected<fs::path, std::string> file_inside(const fs::path& folder, const fs::path& file) {
    const auto outside = std::unexpected(std::string("path is outside the capture folder"));
    // True only when target lies strictly below root: an empty relative path means no relation
    // could be formed, a leading ".." means the path climbs out, and "." means it is the folder
    // itself.
    const auto below = [](const fs::path& root, const fs::path& target) {
        const auto relative = target.lexically_relative(root);
        return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
    };
    std::error_code error;
    const auto root = fs::canonical(folder, error);
    if (error || !file.is_absolute())
        return outside;
    // weakly_canonical folds ".." without needing the file to exist, so folder/../elsewhere/x is
    // refused here while a missing file inside the folder passes on.
    if (!below(root, fs::weakly_canonical(file, error)) || error)
        return outside;
    // Resolving the links as well catches a link inside the folder that leads out of it.
    const auto target = fs::canonical(file, error);
    if (error)
        return std::unexpected(std::string("image file not found"));
    if (!below(root, target))
        return outside;
    // canonical also accepts directories, so a path like folder/sub is turned away here as not
    // found.
    if (!fs::is_regular_file(target, error))
        return std::unexpected(std::string("image file not found"));
    return target;
}

int picture_width(const Picture& picture) {
    return (*engine_module())->picture_width(picture.get());
}

int picture_height(const Picture& picture) {
    return (*engine_module())->picture_height(picture.get());
}

} // namespace nox::ocr
