#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

struct Pix;

namespace tesseract {
class TessBaseAPI;
}

namespace nox::ocr {

// Inside the engine library: one Tesseract engine with the three language models, LSTM only, its
// logging discarded. Not thread-safe: one thread creates it, uses it and drops it.
class TesseractEngine {
  public:
    static std::expected<std::unique_ptr<TesseractEngine>, std::string>
    create(const std::filesystem::path& model_folder);
    ~TesseractEngine();
    TesseractEngine(const TesseractEngine&) = delete;
    TesseractEngine& operator=(const TesseractEngine&) = delete;

    std::expected<std::string, std::string> recognize(const Pix* picture,
                                                      const std::atomic<bool>& cancel);

  private:
    struct Loaded {
        explicit Loaded() = default;
    };

  public:
    TesseractEngine(Loaded, std::unique_ptr<tesseract::TessBaseAPI> api);

  private:
    std::unique_ptr<tesseract::TessBaseAPI> api_;
};

namespace engine {
void recognize_on_calling_thread_only();
}

} // namespace nox::ocr
