#pragma once

#include "game/png_writer.hpp"
#include "game/screen_capture.hpp"
#include "support/task_pool.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace nox::game {

// Writes captured pictures as stored (uncompressed) PNG files on a thread of its own, one after
// another in the order they were handed over, with one encoder whose buffers stay allocated from
// one picture to the next (fresh buffers of a full monitor cost the first touch of every page, on
// every picture). The burst's frames are read back at once on this machine: compressing them
// would cost the writer and the reader far more than the larger files cost the disk cache. The
// screen's constant alpha is left out: a quarter fewer bytes to read (the fetched road, where the
// web view takes a file in 8 KiB pieces at a fixed cost each, pays for every byte).
class CaptureWriter {
  public:
    // Gets the result and the picture back, on the writer's thread, so that the picture's
    // buffer can take the next copy of the screen.
    using Written = std::function<void(std::expected<CaptureFrame, std::string>, CapturedPicture)>;

    void write(CapturedPicture picture, std::filesystem::path folder, std::string file_name,
               Written written);

  private:
    PngEncoder encoder_{PngEncoder::Compression::stored,
                        PngEncoder::Channels::rgb}; // its thread only
    TaskPool thread_{1};                            // declared last: joined before the encoder goes
};

} // namespace nox::game
