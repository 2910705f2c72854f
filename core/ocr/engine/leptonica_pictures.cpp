/*
 * Turns caller bytes into Leptonica pictures held by OwnedPix, and refuses empty, undecodable or
 * oversized input with a message instead. decode_picture reads an encoded image file and checks
 * the size in its header before decoding. decode_raw_pixels builds a picture from base64 rows of
 * 8-bit or 1-bit pixels.
 */
#include "ocr/engine/leptonica_pictures.hpp"

#include "ocr/picture.hpp"

#include <glib.h>
#include <leptonica/allheaders.h>

namespace nox::ocr::engine {

void PixDestroyer::operator()(Pix* pix) const {
    // pixDestroy frees the picture and nulls only this local copy of the pointer.
    pixDestroy(&pix);
}

std::expected<OwnedPix, std::string> decode_picture(std::string_view bytes) {
    if (bytes.empty())
        return std::unexpected(std::string("image is empty"));
    // The image library reports every undecodable picture on standard error; the caller hears
    // of it from the answer instead.
    setMsgSeverity(L_SEVERITY_NONE);
    const auto* data = reinterpret_cast<const l_uint8*>(bytes.data());
    l_int32 format = 0, width = 0, height = 0, bps = 0, spp = 0, colormap = 0;
    // The header is read first, so width and height are known without decoding any pixels.
    if (pixReadHeaderMem(data, bytes.size(), &format, &width, &height, &bps, &spp, &colormap) != 0)
        return std::unexpected(std::string("image cannot be decoded"));
    if (width < 1 || height < 1)
        return std::unexpected(std::string("image is empty"));
    // A small file may claim a huge picture; refuse it before the pixels are allocated.
    if (width > max_picture_side || height > max_picture_side)
        return std::unexpected(std::string("image is too large"));
    OwnedPix picture(pixReadMem(data, bytes.size()));
    if (!picture)
        return std::unexpected(std::string("image cannot be decoded"));
    return picture;
}

std::expected<OwnedPix, std::string> decode_raw_pixels(std::string_view base64, int width,
                                                       int height, int depth) {
    if (depth != 8 && depth != 1)
        return std::unexpected(std::string("depth is 8 or 1"));
    if (width < 1 || height < 1)
        return std::unexpected(std::string("image is empty"));
    if (width > max_picture_side || height > max_picture_side)
        return std::unexpected(std::string("image is too large"));
    const std::string encoded(base64);
    gsize length = 0;
    // The decoded buffer is freed through g_free on every return path.
    std::unique_ptr<guchar, decltype(&g_free)> bytes(g_base64_decode(encoded.c_str(), &length),
                                                     &g_free);
    // Rows are packed: width 10 at depth 1 takes (10+7)/8 = 2 bytes, so height 3 needs exactly 6
    // decoded bytes; at depth 8 it needs 30.
    const gsize row_bytes = depth == 8 ? static_cast<gsize>(width) : (width + 7) / 8;
    if (length != row_bytes * static_cast<gsize>(height))
        return std::unexpected(std::string("pixels do not match width × height"));
    OwnedPix picture(pixCreate(width, height, depth));
    if (!picture)
        return std::unexpected(std::string("image is too large"));
    const guchar* row = bytes.get();
    for (int y = 0; y < height; ++y, row += row_bytes) {
        // Each Leptonica line is pixGetWpl 32-bit words long: width 10 at depth 8 has 3 words, so
        // 2 bytes are padding. SET_DATA_BYTE places each byte in Leptonica's word order.
        l_uint32* line = pixGetData(picture.get()) + y * pixGetWpl(picture.get());
        for (gsize x = 0; x < row_bytes; ++x)
            SET_DATA_BYTE(line, x, row[x]);
    }
    // Bits past the last pixel of a row are not the picture's.
    pixSetPadBits(picture.get(), 0);
    return picture;
}

} // namespace nox::ocr::engine
