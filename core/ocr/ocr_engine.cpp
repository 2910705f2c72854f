/*
 * Forwards engine creation, recognition and destruction through the engine library's function
 * table, so Tesseract is called only once that library has loaded.
 */
#include "ocr/ocr_engine.hpp"

namespace nox::ocr {

// Does nothing when the library cannot be loaded; the next engine creation reports that error.
void recognize_on_calling_thread_only() {
    if (const auto module = engine_module())
        (*module)->recognize_on_calling_thread_only();
}

std::expected<std::unique_ptr<OcrEngine>, std::string>
OcrEngine::create(const std::filesystem::path& model_folder) {
    const auto module = engine_module();
    if (!module)
        return std::unexpected(module.error());
    auto engine = (*module)->create_engine(model_folder);
    if (!engine)
        return std::unexpected(std::move(engine.error()));
    return std::make_unique<OcrEngine>(Loaded{}, **module, **engine);
}

OcrEngine::OcrEngine(Loaded, const EngineModule& module, TesseractEngine& engine)
    : module_(module), engine_(engine) {}

OcrEngine::~OcrEngine() {
    // The library frees the engine it made, through the same table.
    module_.destroy_engine(&engine_);
}

std::expected<std::string, std::string> OcrEngine::recognize(const Picture& picture,
                                                             const std::atomic<bool>& cancel) {
    return module_.recognize(engine_, picture.get(), cancel);
}

} // namespace nox::ocr
