#include "game/png_writer.hpp"

#include "support/task_pool.hpp"

#include <cstring>
#include <future>
#include <libdeflate.h>
#include <zlib.h>

namespace nox::game {

namespace {

constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t chunk_overhead = 12; // length, type, CRC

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
    return put_u32(at + 8 + length, libdeflate_crc32(0, at + 4, length + 4));
}

// The share of rows the second thread takes: zlib's fastest level needs about 1.6 times as long
// as libdeflate's for screen pictures, so both threads finish together.
constexpr double top_share = 0.38;

} // namespace

// The top rows as the start of the picture's deflate stream, on a thread of their own. zlib's
// sync flush ends them on a byte boundary without a final block (libdeflate always closes its
// stream), so the deflate stream of the remaining rows can follow directly.
struct PngEncoder::TopRows {
    z_stream stream{};
    bool ready = deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    std::uint32_t adler = 1;
    TaskPool thread{1};

    ~TopRows() {
        if (ready)
            deflateEnd(&stream);
    }

    // Compresses `size` bytes of `rows` to `out`, which has room for `bound` bytes; returns
    // the packed size, 0 on failure.
    std::size_t compress(const std::uint8_t* rows, std::size_t size, std::uint8_t* out,
                         std::size_t bound) {
        adler = libdeflate_adler32(1, rows, size);
        if (deflateReset(&stream) != Z_OK)
            return 0;
        stream.next_in = const_cast<std::uint8_t*>(rows);
        stream.avail_in = static_cast<uInt>(size);
        stream.next_out = out;
        stream.avail_out = static_cast<uInt>(bound);
        if (deflate(&stream, Z_SYNC_FLUSH) != Z_OK || stream.avail_in != 0 || stream.avail_out == 0)
            return 0;
        return bound - stream.avail_out;
    }
};

void PngEncoder::CompressorFree::operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
}

std::uint8_t* PngEncoder::Buffer::reserve(std::size_t wanted) {
    if (wanted > size) {
        bytes = std::make_unique_for_overwrite<std::uint8_t[]>(wanted);
        size = wanted;
    }
    return bytes.get();
}

PngEncoder::PngEncoder(Threads threads, Compression compression)
    : compressor_(libdeflate_alloc_compressor(compression == Compression::stored ? 0 : 1)) {
    // Storing is bound by memory, not by a core: a second thread would only add a hand-over.
    if (threads == Threads::two && compression == Compression::fastest)
        top_rows_ = std::make_unique<TopRows>();
}

PngEncoder::~PngEncoder() = default;

std::expected<std::string_view, std::string>
PngEncoder::encode(std::uint32_t width, std::uint32_t height, const RowSource& rows) {
    if (!compressor_)
        return std::unexpected("out of memory");
    const std::size_t row_bytes = std::size_t(width) * 4;
    const std::size_t raw_size = std::size_t(height) * (row_bytes + 1);
    std::uint8_t* raw = filtered_.reserve(raw_size);
    for (std::uint32_t row = 0; row < height; ++row) { // each row: filter type 0, then the pixels
        std::uint8_t* line = raw + row * (row_bytes + 1);
        line[0] = 0;
        rows(row, line + 1);
    }

    constexpr std::size_t header_size = sizeof signature + chunk_overhead + 13;
    const std::size_t top_rows =
        top_rows_ && top_rows_->ready ? std::size_t(height * top_share) : 0;
    const std::size_t top_size = top_rows * (row_bytes + 1);
    // Room for the sync flush's empty block and zlib's own margin.
    const std::size_t top_bound = top_rows ? deflateBound(&top_rows_->stream, top_size) + 16 : 0;
    const std::size_t rest_bound =
        libdeflate_deflate_compress_bound(compressor_.get(), raw_size - top_size);
    // zlib's header, the rows' deflate stream and its Adler-32.
    const std::size_t bound = 2 + top_bound + rest_bound + 4;
    std::uint8_t* file = file_.reserve(header_size + 2 * chunk_overhead + bound);

    std::memcpy(file, signature, sizeof signature);
    std::uint8_t* at = file + sizeof signature;
    std::uint8_t* data = put_u32(put_u32(at + 8, width), height);
    // 8 bits, RGBA, deflate, adaptive filtering, no interlace
    std::memcpy(data, "\x08\x06\x00\x00\x00", 5);
    at = finish_chunk(at, "IHDR", 13);

    // 32 KiB window, fastest level, header check bits
    std::uint8_t* stream = at + 8;
    stream[0] = 0x78;
    stream[1] = 0x01;
    std::uint8_t* top_out = stream + 2;
    std::promise<std::size_t> top_done;
    std::future<std::size_t> top_packed = top_done.get_future();
    if (top_rows)
        top_rows_->thread.submit(
            [&] { top_done.set_value(top_rows_->compress(raw, top_size, top_out, top_bound)); });
    else
        top_done.set_value(0);
    std::uint8_t* rest_out = top_out + top_bound;
    const std::size_t rest_packed = libdeflate_deflate_compress(
        compressor_.get(), raw + top_size, raw_size - top_size, rest_out, rest_bound);
    const std::uint32_t rest_adler = libdeflate_adler32(1, raw + top_size, raw_size - top_size);
    const std::size_t top_length = top_packed.get(); // waited for before any return
    if (rest_packed == 0 || (top_rows && top_length == 0))
        return std::unexpected("picture cannot be compressed");
    std::memmove(top_out + top_length, rest_out, rest_packed);
    const std::uint32_t adler =
        top_rows ? static_cast<std::uint32_t>(
                       adler32_combine(top_rows_->adler, rest_adler, z_off_t(raw_size - top_size)))
                 : rest_adler;
    put_u32(top_out + top_length + rest_packed, adler);
    const std::size_t packed = 2 + top_length + rest_packed + 4;
    at = finish_chunk(at, "IDAT", packed);
    at = finish_chunk(at, "IEND", 0);
    return std::string_view(reinterpret_cast<const char*>(file), std::size_t(at - file));
}

} // namespace nox::game
