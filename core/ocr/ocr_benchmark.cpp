// Engine creation, warm recognition of a raid-summary screen after its preprocessing, and the
// resident memory with the engine loaded and after release. Warm recognition runs once with
// OpenMP limited to one thread, as the service does, and once with the library's default.
#include "ocr/ocr_engine.hpp"
#include "ocr/ocr_service.hpp"
#include "ocr/test_pictures.hpp"
#include "platform/process_memory.hpp"

#include <fmt/core.h>
#include <leptonica/allheaders.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace nox::ocr;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double megabytes(std::size_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

double resident_mb() {
    return megabytes(nox::platform::resident_memory_bytes().value_or(0));
}

// The raid-summary profile: crop 8 % from each side, luminance (already spanning the full range,
// so the contrast stretch changes nothing), threshold at 148.
Picture summary_profile(const Picture& screen) {
    const int width = picture_width(screen), height = picture_height(screen);
    Box* box = boxCreate(width * 8 / 100, height * 8 / 100, width * 84 / 100, height * 84 / 100);
    Picture cropped(pixClipRectangle(screen.get(), box, nullptr));
    boxDestroy(&box);
    Picture gray(pixConvertRGBToLuminance(cropped.get()));
    return Picture(pixThresholdToBinary(gray.get(), 148));
}

double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

// Median of warm recognitions on a thread of its own, with the given OpenMP thread count
// (0: the library's default).
double warm_recognition_ms(OcrEngine& engine, const Picture& picture, int omp_threads,
                           std::string& text) {
    std::vector<double> runs;
    std::thread([&] {
        if (omp_threads > 0)
            omp_set_num_threads(omp_threads);
        std::atomic<bool> cancel = false;
        (void)engine.recognize(picture, cancel); // warm-up
        for (int i = 0; i < 5; ++i) {
            const auto start = Clock::now();
            text = engine.recognize(picture, cancel).value_or("");
            runs.push_back(ms_since(start));
        }
    }).join();
    return median(runs);
}

} // namespace

int main() {
    const auto screen = decode_picture(test_pictures::summary_screen_png(1920, 1080));
    const auto prepared = summary_profile(*screen);
    const double before_mb = resident_mb();

    std::unique_ptr<OcrEngine> engine;
    std::thread([&] {
        const auto start = Clock::now();
        engine = std::move(OcrEngine::create(NOX_OCR_MODELS).value());
        fmt::print("engine creation (rus+eng+chi_sim, LSTM): {:.0f} ms\n", ms_since(start));
    }).join();

    std::string text;
    const double one_thread = warm_recognition_ms(*engine, prepared, 1, text);
    const double default_threads = warm_recognition_ms(*engine, prepared, 0, text);
    fmt::print("warm recognition, 1920x1080 raid summary after its profile: {:.0f} ms "
               "(target 250 ms; OpenMP default of {} threads: {:.0f} ms, {:.2f}x the time)\n",
               one_thread, omp_get_num_procs(), default_threads, default_threads / one_thread);
    const auto lines = test_pictures::summary_screen_lines();
    const auto read = std::ranges::count_if(
        lines, [&](const std::string& line) { return text.find(line) != std::string::npos; });
    fmt::print("  lines read exactly: {} of {}\n", read, lines.size());
    engine.reset();

    // Memory through the service, as the app holds it.
    OcrService service(NOX_OCR_MODELS);
    std::promise<void> recognized;
    service.recognize({[&] { return decode_picture(test_pictures::text_png("Customs")); }, {}, {}},
                      [&](auto) { recognized.set_value(); });
    recognized.get_future().wait();
    const double loaded_mb = resident_mb();
    std::promise<void> released;
    service.release([&] { released.set_value(); });
    released.get_future().wait();
    fmt::print("resident memory: {:.0f} MB before the engine, {:.0f} MB with it loaded, "
               "{:.0f} MB after release\n",
               before_mb, loaded_mb, resident_mb());
}
