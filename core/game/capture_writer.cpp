/*
 * Each write is queued on the writer's one-thread pool, so pictures are encoded in the order they
 * were handed over, with one shared encoder.
 */
#include "game/capture_writer.hpp"

namespace nox::game {

void CaptureWriter::write(CapturedPicture picture, std::filesystem::path folder,
                          std::string file_name, Written written) {
    thread_.submit([this, picture = std::move(picture), folder = std::move(folder),
                    file_name = std::move(file_name), written = std::move(written)]() mutable {
        // Runs on the pool's thread, the only one that touches encoder_.
        auto frame = write_capture(picture, folder, file_name, encoder_);
        written(std::move(frame), std::move(picture));
    });
}

} // namespace nox::game
