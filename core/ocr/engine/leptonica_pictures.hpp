#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

struct Pix;

// Inside the engine library: pictures as Leptonica holds them.
namespace nox::ocr::engine {

struct PixDestroyer {
    void operator()(Pix* pix) const;
};
using OwnedPix = std::unique_ptr<Pix, PixDestroyer>;

std::expected<OwnedPix, std::string> decode_picture(std::string_view bytes);
std::expected<OwnedPix, std::string> decode_raw_pixels(std::string_view base64, int width,
                                                       int height, int depth);

} // namespace nox::ocr::engine
