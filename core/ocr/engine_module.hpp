#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

struct Pix;

namespace nox::ocr {

class TesseractEngine;

// What the engine library (`libnox_ocr_engine.so`, built from `engine/`) offers the core. The
// program loads it on the first picture it decodes: linked into the program, Tesseract,
// Leptonica and their image libraries would take memory from the start in every session, most
// of which never recognise text. Pictures and engines the library creates are destroyed by it.
struct EngineModule {
    std::expected<Pix*, std::string> (*decode_picture)(std::string_view bytes);
    std::expected<Pix*, std::string> (*decode_raw_pixels)(std::string_view base64, int width,
                                                          int height, int depth);
    void (*destroy_picture)(Pix* picture);
    int (*picture_width)(const Pix* picture);
    int (*picture_height)(const Pix* picture);
    void (*recognize_on_calling_thread_only)();
    std::expected<TesseractEngine*, std::string> (*create_engine)(
        const std::filesystem::path& model_folder);
    void (*destroy_engine)(TesseractEngine* engine);
    std::expected<std::string, std::string> (*recognize)(TesseractEngine& engine,
                                                         const Pix* picture,
                                                         const std::atomic<bool>& cancel);
};

// The library's one exported function, returning its table.
inline constexpr char engine_module_entry[] = "nox_ocr_engine_module";
inline constexpr char engine_module_file[] = "libnox_ocr_engine.so";

// The library's table, loading it on the first call (from beside the program, else from the
// library search path); the reason when it cannot be loaded. Safe from any thread.
std::expected<const EngineModule*, std::string> engine_module();

} // namespace nox::ocr
