#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace nox::service {

// Perceptual fingerprint of an item icon, the same function the interface applies to screen
// regions: difference hash and average hash of the content box, difference hash of its inner
// part, and a 3 × 3 colour layout.
struct Fingerprint {
    std::uint64_t hash = 0;
    std::uint64_t average_hash = 0;
    std::uint64_t center_hash = 0;
    std::array<int, 27> color{};
};

// `rgba` holds width × height pixels, 4 bytes each, row by row.
Fingerprint fingerprint_of(const std::uint8_t* rgba, int width, int height);

// Lower-case hexadecimal without leading zeros ("0" for zero).
std::string hash_text(std::uint64_t hash);

} // namespace nox::service
