#include "game/png_writer.hpp"

#include <cstring>
#include <libdeflate.h>
#include <memory>

namespace nox::game {

namespace {

struct CompressorFree {
    void operator()(libdeflate_compressor* compressor) const {
        libdeflate_free_compressor(compressor);
    }
};

void put_u32(std::string& out, std::uint32_t value) {
    const char bytes[] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                          static_cast<char>(value >> 8), static_cast<char>(value)};
    out.append(bytes, 4);
}

// Fills in the length and appends the CRC of a chunk whose data was appended in place, so the
// large image chunk is never copied.
void finish_chunk(std::string& out, std::size_t type_at) {
    const auto length = static_cast<std::uint32_t>(out.size() - type_at - 4);
    const std::uint32_t crc = libdeflate_crc32(0, out.data() + type_at, out.size() - type_at);
    for (int i = 0; i < 4; ++i)
        out[type_at - 4 + i] = static_cast<char>(length >> (24 - 8 * i));
    put_u32(out, crc);
}

std::size_t start_chunk(std::string& out, const char (&type)[5]) {
    put_u32(out, 0); // length, filled in by finish_chunk
    const std::size_t type_at = out.size();
    out.append(type, 4);
    return type_at;
}

} // namespace

std::expected<std::string, std::string> encode_png(std::uint32_t width, std::uint32_t height,
                                                   std::span<const std::uint8_t> rgba) {
    const std::size_t row_bytes = std::size_t(width) * 4;
    std::string raw(std::size_t(height) * (row_bytes + 1), '\0');
    for (std::size_t row = 0; row < height; ++row) // each row: filter type 0, then the pixels
        std::memcpy(raw.data() + row * (row_bytes + 1) + 1, rgba.data() + row * row_bytes,
                    row_bytes);

    std::string out("\x89PNG\r\n\x1a\n", 8);
    auto at = start_chunk(out, "IHDR");
    put_u32(out, width);
    put_u32(out, height);
    out.append("\x08\x06\x00\x00\x00",
               5); // 8 bits, RGBA, deflate, adaptive filtering, no interlace
    finish_chunk(out, at);

    const std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
        libdeflate_alloc_compressor(1));
    if (!compressor)
        return std::unexpected("out of memory");
    at = start_chunk(out, "IDAT");
    const std::size_t data_at = out.size();
    out.resize(data_at + libdeflate_zlib_compress_bound(compressor.get(), raw.size()));
    const std::size_t packed = libdeflate_zlib_compress(compressor.get(), raw.data(), raw.size(),
                                                        out.data() + data_at, out.size() - data_at);
    if (packed == 0)
        return std::unexpected("picture cannot be compressed");
    out.resize(data_at + packed);
    finish_chunk(out, at);

    at = start_chunk(out, "IEND");
    finish_chunk(out, at);
    return out;
}

} // namespace nox::game
