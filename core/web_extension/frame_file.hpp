#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace nox::frames {

// Whether `name` is one of the file names the core writes frames under: the overlay's scans
// ("inventory-burst-0.png", "inventory-current.png") and stash synchronisation's slots
// ("stash-sync-0.png"). Nothing else in the capture folder is handed to a page.
bool is_frame_name(std::string_view name);

// The largest frame read: a full 8K screen's stored RGB picture is about 100 MB.
constexpr std::size_t max_frame_bytes = std::size_t{256} << 20;

// Gives the buffer a frame of `size` bytes is read into, of exactly that size, or an empty one
// when it cannot.
using FrameBuffer = std::function<std::span<std::byte>(std::size_t size)>;

// Reads the frame `name` of `folder` whole into the buffer `buffer` gives. Refused: a name
// outside the frames' pattern, a symbolic link, anything but a regular file of 1 byte to
// `max_frame_bytes`, a file that changes size while it is read.
std::expected<void, std::string> read_frame(const std::filesystem::path& folder,
                                            std::string_view name, const FrameBuffer& buffer);

} // namespace nox::frames
