#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

struct libdeflate_compressor;

namespace nox::game {

// Writes 8-bit RGBA pictures as PNG files without row filters, at deflate's fastest level or
// stored uncompressed, as RGBA or without the alpha channel. Keeps its compressor and buffers
// from one picture to the next.
class PngEncoder {
  public:
    // Writes row `row` (top to bottom) as width × 4 bytes of RGBA to `out`.
    using RowSource = std::function<void(std::uint32_t row, std::uint8_t* out)>;
    // Stored pictures cost little more than a copy to write and none to read: for frames that
    // never leave the machine and are read at once (see storedPng.ts in the interface).
    enum class Compression { fastest, stored };
    // A copy of the screen is opaque: leaving its alpha out makes a quarter fewer bytes to move.
    enum class Channels { rgba, rgb };

    explicit PngEncoder(Compression compression = Compression::fastest,
                        Channels channels = Channels::rgba);
    ~PngEncoder();
    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;

    // The whole file; valid until the next call.
    std::expected<std::string_view, std::string> encode(std::uint32_t width, std::uint32_t height,
                                                        const RowSource& rows);

  private:
    // Grows without clearing: every byte is written before it is read.
    struct Buffer {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t size = 0;
        std::uint8_t* reserve(std::size_t wanted);
    };
    struct CompressorFree {
        void operator()(libdeflate_compressor* compressor) const;
    };

    std::unique_ptr<libdeflate_compressor, CompressorFree> compressor_;
    Channels channels_;
    Buffer filtered_;
    Buffer rgba_row_; // a row before its alpha is left out
    Buffer file_;
};

} // namespace nox::game
