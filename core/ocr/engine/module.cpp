// The engine library's one exported symbol: the table the core calls through.
#include "ocr/engine/leptonica_pictures.hpp"
#include "ocr/engine/tesseract_engine.hpp"
#include "ocr/engine_module.hpp"

#include <leptonica/allheaders.h>

namespace nox::ocr::engine {
namespace {

// Releases ownership so a raw Pix* can cross the library boundary, and the receiver must return it
// through destroy_picture. An error is passed on unchanged.
template <typename Owned>
std::expected<Pix*, std::string> handed_over(std::expected<Owned, std::string> picture) {
    if (!picture)
        return std::unexpected(std::move(picture.error()));
    return picture->release();
}

// Hands the engine over the same way; it comes back through destroy_engine, which deletes it by
// wrapping it in a unique_ptr.
std::expected<TesseractEngine*, std::string> create_engine(const std::filesystem::path& folder) {
    auto engine = TesseractEngine::create(folder);
    if (!engine)
        return std::unexpected(std::move(engine.error()));
    return engine->release();
}

// The lambdas capture nothing, so they convert to plain function pointers, which lets the table be
// constexpr.
constexpr EngineModule table{
    .decode_picture = [](std::string_view bytes) { return handed_over(decode_picture(bytes)); },
    .decode_raw_pixels =
        [](std::string_view base64, int width, int height, int depth) {
            return handed_over(decode_raw_pixels(base64, width, height, depth));
        },
    .destroy_picture = [](Pix* picture) { PixDestroyer{}(picture); },
    .picture_width = [](const Pix* picture) { return pixGetWidth(picture); },
    .picture_height = [](const Pix* picture) { return pixGetHeight(picture); },
    .recognize_on_calling_thread_only = &recognize_on_calling_thread_only,
    .create_engine = &create_engine,
    .destroy_engine =
        [](TesseractEngine* engine) { std::unique_ptr<TesseractEngine> dropped(engine); },
    .recognize = [](TesseractEngine& engine, const Pix* picture,
                    const std::atomic<bool>& cancel) { return engine.recognize(picture, cancel); },
};

} // namespace
} // namespace nox::ocr::engine

// C linkage and default visibility export the function under a plain name. It returns the address
// of the static table, which stays valid while the library is loaded.
extern "C" __attribute__((visibility("default"))) const nox::ocr::EngineModule*
nox_ocr_engine_module() {
    return &nox::ocr::engine::table;
}
