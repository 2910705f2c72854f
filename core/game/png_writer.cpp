/*
 * Builds a PNG in memory from rows the caller supplies, using libdeflate for the deflate stream
 * and both checksums. encode first lays every row out with a leading filter byte of 0 in one
 * buffer, dropping alpha through a scratch row when writing RGB. It then writes the signature, an
 * IHDR chunk, a single zlib-wrapped IDAT chunk and IEND into a second buffer sized from
 * libdeflate's bound. Both buffers and the compressor belong to the encoder and are reused, so the
 * returned view lives only until the next encode.
 */
#include "game/png_writer.hpp"

#include <cstring>
#include <libdeflate.h>

namespace nox::game {

namespace {

// The fixed eight bytes every PNG file starts with, checked by readers before any chunk.
constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t chunk_overhead = 12; // length, type, CRC

// PNG stores every integer big-endian; returning the next position lets calls chain, as the IHDR
// width and height writes do.
std::uint8_t* put_u32(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
    return at + 4;
}

// Frames the `length` bytes already at `at` + 8 as a chunk of `type`; returns the end.
std::uint8_t* finish_chunk(std::uint8_t* at, const char (&type)[5], std::size_t length) {
    put_u32(at, static_cast<std::uint32_t>(length));
    std::memcpy(at + 4, type, 4);
    // The CRC covers the type and data but not the length field, hence at + 4 and length + 4; for
    // IEND with length 0 the chunk is 12 bytes and the CRC covers only its 4 type bytes.
    return put_u32(at + 8 + length, libdeflate_crc32(0, at + 4, length + 4));
}

} // namespace

void PngEncoder::CompressorFree::operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
}

std::uint8_t* PngEncoder::Buffer::reserve(std::size_t wanted) {
    if (wanted > size) {
        // The old bytes are dropped and the new ones left uninitialized; the buffer never shrinks,
        // so a smaller picture after a larger one allocates nothing.
        bytes = std::make_unique_for_overwrite<std::uint8_t[]>(wanted);
        size = wanted;
    }
    return bytes.get();
}

// Level 0 makes libdeflate emit stored blocks and level 1 is its fastest compressing level; a
// failed allocation leaves compressor_ null, which encode reports.
PngEncoder::PngEncoder(Compression compression, Channels channels)
    : compressor_(libdeflate_alloc_compressor(compression == Compression::stored ? 0 : 1)),
      channels_(channels) {}

PngEncoder::~PngEncoder() = default;

std::expected<std::string_view, std::string>
PngEncoder::encode(std::uint32_t width, std::uint32_t height, const RowSource& rows) {
    if (!compressor_)
        return std::unexpected("out of memory");
    const bool rgb = channels_ == Channels::rgb;
    const std::size_t row_bytes = std::size_t(width) * (rgb ? 3 : 4);
    // One filter byte per row: a 2 × 3 RGBA picture takes 3 × (8 + 1) = 27 bytes.
    const std::size_t raw_size = std::size_t(height) * (row_bytes + 1);
    std::uint8_t* raw = filtered_.reserve(raw_size);
    // The row source always writes RGBA, so for RGB each row lands here first and three of every
    // four bytes are copied across.
    std::uint8_t* rgba = rgb ? rgba_row_.reserve(std::size_t(width) * 4) : nullptr;
    for (std::uint32_t row = 0; row < height; ++row) { // each row: filter type 0, then the pixels
        std::uint8_t* line = raw + row * (row_bytes + 1);
        line[0] = 0;
        if (!rgb) {
            rows(row, line + 1);
            continue;
        }
        rows(row, rgba);
        for (std::uint32_t x = 0; x < width; ++x)
            std::memcpy(line + 1 + std::size_t(x) * 3, rgba + std::size_t(x) * 4, 3);
    }

    constexpr std::size_t header_size = sizeof signature + chunk_overhead + 13;
    // zlib's header, the rows' deflate stream and its Adler-32.
    const std::size_t bound =
        2 + libdeflate_deflate_compress_bound(compressor_.get(), raw_size) + 4;
    // header_size is 8 + 12 + 13 = 33 bytes for the signature and IHDR; the IDAT and IEND framings
    // add 24 more.
    std::uint8_t* file = file_.reserve(header_size + 2 * chunk_overhead + bound);

    std::memcpy(file, signature, sizeof signature);
    std::uint8_t* at = file + sizeof signature;
    // The IHDR data begins after the 8 bytes of length and type, which finish_chunk fills in
    // afterwards.
    std::uint8_t* data = put_u32(put_u32(at + 8, width), height);
    // 8 bits, RGB or RGBA, deflate, adaptive filtering, no interlace
    std::memcpy(data, rgb ? "\x08\x02\x00\x00\x00" : "\x08\x06\x00\x00\x00", 5);
    at = finish_chunk(at, "IHDR", 13);

    // 32 KiB window, fastest level, header check bits
    std::uint8_t* stream = at + 8;
    // 0x78 × 256 + 0x01 = 30721 = 31 × 991, the multiple of 31 that zlib's header check requires.
    stream[0] = 0x78;
    stream[1] = 0x01;
    const std::size_t packed =
        libdeflate_deflate_compress(compressor_.get(), raw, raw_size, stream + 2, bound - 6);
    if (packed == 0)
        return std::unexpected("picture cannot be compressed");
    // Adler-32 starts from 1 and covers the uncompressed rows, filter bytes included.
    put_u32(stream + 2 + packed, libdeflate_adler32(1, raw, raw_size));
    at = finish_chunk(at, "IDAT", 2 + packed + 4);
    at = finish_chunk(at, "IEND", 0);
    // A view into file_, overwritten or freed by the next encode.
    return std::string_view(reinterpret_cast<const char*>(file), std::size_t(at - file));
}

} // namespace nox::game
