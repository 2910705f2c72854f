#include "ocr/engine/tesseract_engine.hpp"

#include "ocr/engine/leptonica_pictures.hpp"
#include "ocr/ocr_engine.hpp"

#include <cctype>
#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <vector>

namespace nox::ocr {

namespace fs = std::filesystem;

namespace {

bool cancel_requested(void* flag, int /*words*/) {
    return static_cast<const std::atomic<bool>*>(flag)->load();
}

std::expected<void, std::string> check_models(const fs::path& folder) {
    for (const auto name : model_files) {
        std::error_code error;
        if (!fs::is_regular_file(folder / name, error))
            return std::unexpected("ocr model not found: " + std::string(name));
    }
    return {};
}

// Game screens draw light text on a dark ground. The engine reads such a line twice (as it is,
// then inverted), so a dark picture is inverted first: the same text for half the work. The
// grey picture is inverted, not the colour one: inverting a 32-bit picture inverts its alpha
// channel too, and the engine lays a transparent picture on white, where nothing is left to read.
engine::OwnedPix dark_text_on_light(const Pix* picture) {
    Pix* pix = const_cast<Pix*>(picture); // Leptonica's readers take no const
    // A black-and-white picture stays one: inverted as it is, when most of it is black.
    if (pixGetDepth(pix) == 1) {
        l_int32 black = 0;
        pixCountPixels(pix, &black, nullptr);
        if (2 * static_cast<l_int64>(black) <=
            static_cast<l_int64>(pixGetWidth(pix)) * pixGetHeight(pix))
            return nullptr;
        return engine::OwnedPix(pixInvert(nullptr, pix));
    }
    engine::OwnedPix gray(pixConvertTo8(pix, 0));
    l_float32 mean = 255;
    if (gray && pixGetAverageMasked(gray.get(), nullptr, 0, 0, 4, L_MEAN_ABSVAL, &mean) == 0 &&
        mean < 128) {
        pixInvert(gray.get(), gray.get());
        return gray;
    }
    return nullptr;
}

} // namespace

void engine::recognize_on_calling_thread_only() {
    // No parallel region of this thread becomes active: each runs on the thread that meets it.
    omp_set_max_active_levels(0);
}

std::expected<std::unique_ptr<TesseractEngine>, std::string>
TesseractEngine::create(const fs::path& model_folder) {
    if (auto models = check_models(model_folder); !models)
        return std::unexpected(models.error());
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    // Tesseract writes its messages to this file; the engine's chatter is not the app's log.
    std::vector<std::string> names = {"debug_file"};
    std::vector<std::string> values = {"/dev/null"};
    // The data path is given with a trailing separator, as Tesseract joins it by concatenation.
    const auto data_path = (model_folder / "").string();
    if (api->Init(data_path.c_str(), std::string(engine_languages).c_str(),
                  tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0)
        return std::unexpected("ocr models cannot be loaded from " + model_folder.string());
    return std::make_unique<TesseractEngine>(Loaded{}, std::move(api));
}

TesseractEngine::TesseractEngine(Loaded, std::unique_ptr<tesseract::TessBaseAPI> api)
    : api_(std::move(api)) {}

TesseractEngine::~TesseractEngine() {
    api_->End();
}

std::expected<std::string, std::string>
TesseractEngine::recognize(const Pix* picture, const std::atomic<bool>& cancel) {
    const auto inverted = dark_text_on_light(picture);
    api_->SetImage(inverted ? inverted.get() : const_cast<Pix*>(picture));
    // Screen pictures carry no resolution; this one keeps the engine from guessing and warning.
    api_->SetSourceResolution(96);
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &cancel_requested;
    monitor.cancel_this = const_cast<std::atomic<bool>*>(&cancel);
    const int failed = api_->Recognize(&monitor);
    if (cancel.load()) {
        api_->Clear();
        return std::unexpected(std::string(cancelled_error));
    }
    if (failed != 0) {
        api_->Clear();
        return std::unexpected(std::string("recognition failed"));
    }
    const std::unique_ptr<char[]> text(api_->GetUTF8Text());
    api_->Clear();
    std::string result = text ? text.get() : "";
    while (!result.empty() && std::isspace(static_cast<unsigned char>(result.back())))
        result.pop_back();
    return result;
}

} // namespace nox::ocr
