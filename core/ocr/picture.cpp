#include "ocr/picture.hpp"

#include <fstream>
#include <glib.h>
#include <iterator>
#include <leptonica/allheaders.h>
#include <system_error>

namespace nox::ocr {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view data_url_prefix = "data:image/";
constexpr std::string_view base64_marker = ";base64,";

} // namespace

void PixDeleter::operator()(Pix* pix) const {
    pixDestroy(&pix);
}

std::expected<Picture, std::string> decode_picture(std::string_view bytes) {
    if (bytes.empty())
        return std::unexpected(std::string("image is empty"));
    // The image library reports every undecodable picture on standard error; the caller hears
    // of it from the answer instead.
    setMsgSeverity(L_SEVERITY_NONE);
    const auto* data = reinterpret_cast<const l_uint8*>(bytes.data());
    l_int32 format = 0, width = 0, height = 0, bps = 0, spp = 0, colormap = 0;
    if (pixReadHeaderMem(data, bytes.size(), &format, &width, &height, &bps, &spp, &colormap) != 0)
        return std::unexpected(std::string("image cannot be decoded"));
    if (width < 1 || height < 1)
        return std::unexpected(std::string("image is empty"));
    // A small file may claim a huge picture; refuse it before the pixels are allocated.
    if (width > max_picture_side || height > max_picture_side)
        return std::unexpected(std::string("image is too large"));
    Picture picture(pixReadMem(data, bytes.size()));
    if (!picture)
        return std::unexpected(std::string("image cannot be decoded"));
    return picture;
}

std::expected<Picture, std::string> decode_data_url(std::string_view url) {
    const auto marker = url.find(base64_marker);
    if (!url.starts_with(data_url_prefix) || marker == std::string_view::npos)
        return std::unexpected(std::string("image is not a picture data URL"));
    const std::string encoded(url.substr(marker + base64_marker.size()));
    gsize length = 0;
    std::unique_ptr<guchar, decltype(&g_free)> decoded(g_base64_decode(encoded.c_str(), &length),
                                                       &g_free);
    return decode_picture(
        std::string_view(reinterpret_cast<const char*>(decoded.get()), decoded ? length : 0));
}

std::expected<Picture, std::string> decode_raw_pixels(std::string_view base64, int width,
                                                      int height, int depth) {
    if (depth != 8 && depth != 1)
        return std::unexpected(std::string("depth is 8 or 1"));
    if (width < 1 || height < 1)
        return std::unexpected(std::string("image is empty"));
    if (width > max_picture_side || height > max_picture_side)
        return std::unexpected(std::string("image is too large"));
    const std::string encoded(base64);
    gsize length = 0;
    std::unique_ptr<guchar, decltype(&g_free)> bytes(g_base64_decode(encoded.c_str(), &length),
                                                     &g_free);
    const gsize row_bytes = depth == 8 ? static_cast<gsize>(width) : (width + 7) / 8;
    if (length != row_bytes * static_cast<gsize>(height))
        return std::unexpected(std::string("pixels do not match width × height"));
    Picture picture(pixCreate(width, height, depth));
    if (!picture)
        return std::unexpected(std::string("image is too large"));
    const guchar* row = bytes.get();
    for (int y = 0; y < height; ++y, row += row_bytes) {
        l_uint32* line = pixGetData(picture.get()) + y * pixGetWpl(picture.get());
        for (gsize x = 0; x < row_bytes; ++x)
            SET_DATA_BYTE(line, x, row[x]);
    }
    // Bits past the last pixel of a row are not the picture's.
    pixSetPadBits(picture.get(), 0);
    return picture;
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
    const auto below = [](const fs::path& root, const fs::path& target) {
        const auto relative = target.lexically_relative(root);
        return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
    };
    std::error_code error;
    const auto root = fs::canonical(folder, error);
    if (error || !file.is_absolute())
        return outside;
    if (!below(root, fs::weakly_canonical(file, error)) || error)
        return outside;
    // Resolving the links as well catches a link inside the folder that leads out of it.
    const auto target = fs::canonical(file, error);
    if (error)
        return std::unexpected(std::string("image file not found"));
    if (!below(root, target))
        return outside;
    if (!fs::is_regular_file(target, error))
        return std::unexpected(std::string("image file not found"));
    return target;
}

int picture_width(const Picture& picture) {
    return pixGetWidth(picture.get());
}

int picture_height(const Picture& picture) {
    return pixGetHeight(picture.get());
}

} // namespace nox::ocr
