// Engine creation, warm recognition of a raid-summary screen after its preprocessing, and the
// resident memory with the engine loaded and after release. Warm recognition runs once on one
// thread, as the service does, and once with the library's OpenMP default; the threads OpenMP
// started show whether the limit holds.
#include "ocr/ocr_engine.hpp"
#include "ocr/ocr_service.hpp"
#include "ocr/test_pictures.hpp"
#include "platform/process_memory.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fmt/core.h>
#include <future>
#include <iterator>
#include <leptonica/allheaders.h>
#include <omp.h>
#include <thread>
#include <vector>

namespace {

using namespace nox::ocr;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of the whole process, OpenMP's threads included: steadier than wall time when other
// programs share the machine.
double process_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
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

// Threads of this process, OpenMP's pool included: it keeps its threads between recognitions.
int process_threads() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<int>(std::distance(begin(tasks), end(tasks)));
}

double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

struct Timing {
    double wall_ms;
    double cpu_ms;
    int openmp_threads;
};

// Medians of warm recognitions on a thread of its own, on that thread alone or with the
// library's OpenMP default.
Timing warm_recognition(OcrEngine& engine, const Picture& picture, bool one_thread,
                        std::string& text) {
    std::vector<double> runs, cpu;
    int openmp_threads = 0;
    std::thread([&] {
        if (one_thread)
            recognize_on_calling_thread_only();
        const int threads_before = process_threads();
        std::atomic<bool> cancel = false;
        (void)engine.recognize(picture, cancel); // warm-up
        for (int i = 0; i < 5; ++i) {
            const auto start = Clock::now();
            const double cpu_start = process_cpu_ms();
            text = engine.recognize(picture, cancel).value_or("");
            runs.push_back(ms_since(start));
            cpu.push_back(process_cpu_ms() - cpu_start);
        }
        openmp_threads = process_threads() - threads_before;
    }).join();
    return {median(runs), median(cpu), openmp_threads};
}

double load_average() {
    double load = 0;
    return getloadavg(&load, 1) == 1 ? load : -1;
}

} // namespace

int main() {
    const auto screen = decode_picture(test_pictures::summary_screen_png(1920, 1080));
    const auto prepared = summary_profile(*screen);
    const double before_mb = resident_mb();

    std::unique_ptr<OcrEngine> engine;
    fmt::print("load average before the runs: {:.2f} on {} cores\n", load_average(),
               omp_get_num_procs());
    std::thread([&] {
        const auto start = Clock::now();
        const double cpu_start = process_cpu_ms();
        engine = std::move(OcrEngine::create(NOX_OCR_MODELS).value());
        fmt::print("engine creation (rus+eng+chi_sim, LSTM): {:.0f} ms, {:.0f} ms CPU\n",
                   ms_since(start), process_cpu_ms() - cpu_start);
    }).join();

    std::string text;
    const auto one = warm_recognition(*engine, prepared, true, text);
    const auto library_default = warm_recognition(*engine, prepared, false, text);
    fmt::print("warm recognition, 1920x1080 raid summary after its profile: {:.0f} ms, "
               "{:.0f} ms CPU (target 250 ms), OpenMP threads started: {}\n",
               one.wall_ms, one.cpu_ms, one.openmp_threads);
    fmt::print("  OpenMP default: {:.0f} ms, {:.0f} ms CPU, OpenMP threads started: {} ({:.2f}x "
               "the time, {:.2f}x the CPU of one thread)\n",
               library_default.wall_ms, library_default.cpu_ms, library_default.openmp_threads,
               library_default.wall_ms / one.wall_ms, library_default.cpu_ms / one.cpu_ms);
    const auto lines = test_pictures::summary_screen_lines();
    const auto read = std::ranges::count_if(
        lines, [&](const std::string& line) { return text.find(line) != std::string::npos; });
    fmt::print("  lines read exactly: {} of {}\n", read, lines.size());
    engine.reset();
    nox::platform::return_free_memory();

    // Memory through the service, as the app holds it after reading a summary screen.
    OcrService service(NOX_OCR_MODELS);
    std::promise<void> recognized;
    service.recognize(
        {[&] { return std::expected<Picture, std::string>(summary_profile(*screen)); }, {}, {}},
        [&](auto) { recognized.set_value(); });
    recognized.get_future().wait();
    const double loaded_mb = resident_mb();
    std::promise<void> released;
    service.release([&] { released.set_value(); });
    released.get_future().wait();
    fmt::print("resident memory: {:.0f} MB before the engine, {:.0f} MB with it loaded, "
               "{:.0f} MB after release\n",
               before_mb, loaded_mb, resident_mb());
    fmt::print("load average after the runs: {:.2f}\n", load_average());
}
