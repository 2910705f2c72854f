#pragma once

#include "ocr/engine_module.hpp"
#include "ocr/picture.hpp"

#include <array>
#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace nox::ocr {

// Loaded together into one engine; the order is the engine's preference among them.
inline constexpr std::string_view engine_languages = "rus+eng+chi_sim";
inline constexpr std::array<std::string_view, 3> model_files = {
    "rus.traineddata", "eng.traineddata", "chi_sim.traineddata"};

inline constexpr std::string_view cancelled_error = "recognition cancelled";

// Debian's Tesseract runs steps of its networks in OpenMP teams whose size its loops name
// themselves, so omp_set_num_threads does not bound them; forking a team at every step made one
// recognition several times costlier on a small machine. After this call the calling thread runs
// those regions alone. The setting belongs to the thread: call it on the one that recognises.
void recognize_on_calling_thread_only();

// One Tesseract engine with the three language models, LSTM only, its logging discarded, in the
// engine library (loaded by the first creation). Not thread-safe: one thread creates it, uses it
// and drops it.
class OcrEngine {
  public:
    static std::expected<std::unique_ptr<OcrEngine>, std::string>
    create(const std::filesystem::path& model_folder);
    ~OcrEngine();
    OcrEngine(const OcrEngine&) = delete;
    OcrEngine& operator=(const OcrEngine&) = delete;

    // The picture's text, trailing white space removed. Setting `cancel` from another thread
    // stops the recognition at the next word with `cancelled_error`.
    std::expected<std::string, std::string> recognize(const Picture& picture,
                                                      const std::atomic<bool>& cancel);

  private:
    struct Loaded {
        explicit Loaded() = default;
    };

  public:
    OcrEngine(Loaded, const EngineModule& module, TesseractEngine& engine);

  private:
    const EngineModule& module_;
    TesseractEngine& engine_; // owned: the library destroys it
};

} // namespace nox::ocr
