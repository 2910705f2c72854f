#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

struct Pix;

namespace nox::ocr {

struct PixDeleter {
    void operator()(Pix* pix) const;
};
// A decoded picture as the recognition engine takes it.
using Picture = std::unique_ptr<Pix, PixDeleter>;

// Pictures larger than this on either side are refused before they are decoded.
inline constexpr int max_picture_side = 16384;

// Decodes encoded picture bytes (PNG, or another format the image library reads).
std::expected<Picture, std::string> decode_picture(std::string_view bytes);

// Decodes a "data:image/...;base64," URL.
std::expected<Picture, std::string> decode_data_url(std::string_view url);

// Raw pixels as a page hands over a picture it already holds, without encoding a PNG: in base64,
// row by row, `depth` 8 (one grey byte per pixel) or 1 (one bit per pixel, each row starting on
// a byte, the leftmost pixel in the most significant bit, a set bit black).
std::expected<Picture, std::string> decode_raw_pixels(std::string_view base64, int width,
                                                      int height, int depth);

// Reads and decodes a picture file.
std::expected<Picture, std::string> read_picture_file(const std::filesystem::path& file);

// The file's canonical path when it is a regular file inside `folder`, else the reason.
std::expected<std::filesystem::path, std::string> file_inside(const std::filesystem::path& folder,
                                                              const std::filesystem::path& file);

int picture_width(const Picture& picture);
int picture_height(const Picture& picture);

} // namespace nox::ocr
