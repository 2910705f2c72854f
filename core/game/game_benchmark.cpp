// Figures for the game watchers and the capture: one log poll over 200 unchanged files, the
// registry's log folders in an unchanged 11 MB file, one full-monitor capture to PNG, and the
// screenshot scan over 1000 images.
#include "game/game_location.hpp"
#include "game/log_files.hpp"
#include "game/log_watcher.hpp"
#include "game/map_calibration.hpp"
#include "game/png_writer.hpp"
#include "game/screen_capture.hpp"
#include "game/screenshot_position.hpp"
#include "platform/screen_copy.hpp"

#include <benchmark/benchmark.h>
#include <cstring>
#include <fstream>
#include <gdk/gdk.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace nox::game;

// Makes an empty scratch folder under the system temp folder, named by process id and benchmark,
// after removing any folder left there by an earlier run.
fs::path bench_folder(std::string_view name) {
    const fs::path folder =
        fs::temp_directory_path() /
        ("nox-game-bench-" + std::to_string(::getpid()) + "-" + std::string(name));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

void BM_LogPollUnchangedFiles(benchmark::State& state) {
    const fs::path folder = bench_folder("logs");
    // Ten folders of twenty files each (file i goes into folder i / 20), 200 files in all, each
    // holding one line.
    for (int i = 0; i < 10; ++i)
        fs::create_directories(folder / ("log_" + std::to_string(i)));
    for (int i = 0; i < 200; ++i)
        std::ofstream(folder / ("log_" + std::to_string(i / 20)) /
                      ("application_" + std::to_string(i) + ".log"))
            << "2024|application|GameStarting\n";
    LogFollower follower;
    const auto ignore = [](const GameEvent&) {
    };
    // One poll outside the timed loop, so that every timed round starts from a follower that has
    // already polled these files.
    follower.poll(find_log_files({folder}), ignore);
    // Each round lists the files afresh and polls them; the handler drops every event.
    for (auto _ : state)
        follower.poll(find_log_files({folder}), ignore);
    // Shows how many of the 200 names the listing took as log files.
    state.counters["files"] = static_cast<double>(find_log_files({folder}).size());
    fs::remove_all(folder);
}
BENCHMARK(BM_LogPollUnchangedFiles)->Unit(benchmark::kMicrosecond);

// One poll's look at the registry (both uninstall keys) in an unchanged 11 MB system.reg.
void BM_LogFoldersFromAnUnchangedRegistry(benchmark::State& state) {
    // A prefix folder holding only system.reg, made the process's WINEPREFIX below.
    const fs::path prefix = bench_folder("prefix");
    {
        std::ofstream out(prefix / "system.reg");
        out << "WINE REGISTRY Version 2\n\n";
        // Adds numbered filler keys until the file passes 11 × 1024 × 1024 bytes, then the
        // uninstall key last, after all the filler; in the file's text each backslash of a key
        // name is written twice.
        for (int i = 0; out.tellp() < 11 * 1024 * 1024; ++i)
            out << "[Software\\\\Vendor" << i << "\\\\Product] 1700000000\n\"Name\"=\"value " << i
                << "\"\n\"Size\"=dword:00000010\n\n";
        out << "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\"
               "EscapeFromTarkov] 1700000000\n\"InstallLocation\"=\"C:\\\\EFT\"\n";
    }
    ::setenv("WINEPREFIX", prefix.c_str(), 1);
    candidate_directories(prefix / "no-choice.json"); // the first look reads the file
    for (auto _ : state)
        benchmark::DoNotOptimize(candidate_directories(prefix / "no-choice.json"));
    fs::remove_all(prefix);
}
BENCHMARK(BM_LogFoldersFromAnUnchangedRegistry)->Unit(benchmark::kMicrosecond);

// One session for all rounds, as the program keeps one between captures.
void BM_CaptureToPng(benchmark::State& state) {
    // gdk_init_check returns false when no display can be opened; the benchmark is then skipped
    // instead of failing.
    if (!gdk_init_check(nullptr, nullptr)) {
        state.SkipWithError("needs an X display");
        return;
    }
    const fs::path folder = bench_folder("capture");
    CaptureSession session;
    std::uint32_t width = 0, height = 0;
    for (auto _ : state) {
        // Every round captures to the same file name in the same folder.
        auto frame = session.capture_to_file(folder, "inventory-current.png");
        if (!frame) {
            state.SkipWithError(frame.error().c_str());
            break;
        }
        width = frame->width;
        height = frame->height;
    }
    state.counters["width"] = width;
    state.counters["height"] = height;
    state.counters["shared_memory"] = session.used_shared_memory();
    fs::remove_all(folder);
}
// UseRealTime reports wall-clock time instead of this thread's CPU time.
BENCHMARK(BM_CaptureToPng)->Unit(benchmark::kMillisecond)->UseRealTime();

// The screen copy alone, RGBA conversion included.
void BM_CopyScreen(benchmark::State& state) {
    if (!gdk_init_check(nullptr, nullptr)) {
        state.SkipWithError("needs an X display");
        return;
    }
    const auto monitor = capture_monitor();
    nox::platform::ScreenCopier copier;
    // One row buffer of 4 bytes per pixel across the monitor, reused on every round.
    std::vector<std::uint8_t> row(std::size_t(monitor->bounds.width) * 4);
    for (auto _ : state) {
        const auto pixels = copier.copy(monitor->bounds);
        // A failed copy skips the conversion; otherwise every row is converted into the same
        // buffer.
        for (std::uint32_t y = 0; pixels && y < pixels->height(); ++y)
            pixels->rgba_row(y, row.data());
        benchmark::DoNotOptimize(row.data());
    }
}
BENCHMARK(BM_CopyScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

// Finding the capture monitor: the window list and the monitors.
void BM_CaptureMonitor(benchmark::State& state) {
    if (!gdk_init_check(nullptr, nullptr)) {
        state.SkipWithError("needs an X display");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(capture_monitor());
}
BENCHMARK(BM_CaptureMonitor)->Unit(benchmark::kMillisecond)->UseRealTime();

// The encoder alone on a 2560 × 1440 picture with some structure, display or not: at the fastest
// level (the stash frames), then stored (the burst scan's writer).
void BM_EncodePng2560x1440(benchmark::State& state) {
    const std::uint32_t width = 2560, height = 1440;
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    // Varies with x, with y and with the channel, wrapping to 8 bits; e.g. i = 4·width + 5 (x 1, y
    // 1, channel 1) gives 1·7/40 = 0, plus 1 % 64 = 1, plus 60, so 61.
    for (std::size_t i = 0; i < rgba.size(); ++i)
        rgba[i] =
            static_cast<std::uint8_t>((i / 4 % width) * 7 / 40 + (i / 4 / width) % 64 + i % 4 * 60);
    // Arg 0 selects stored and any other value fastest; the registrations run 1 first, then 0.
    PngEncoder encoder(state.range(0) == 0 ? PngEncoder::Compression::stored
                                           : PngEncoder::Compression::fastest);
    // Gives the encoder row `row` by copying its width × 4 bytes out of the prepared picture.
    const auto rows = [&](std::uint32_t row, std::uint8_t* out) {
        std::memcpy(out, rgba.data() + std::size_t(row) * width * 4, std::size_t(width) * 4);
    };
    for (auto _ : state)
        benchmark::DoNotOptimize(encoder.encode(width, height, rows));
}
BENCHMARK(BM_EncodePng2560x1440)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScreenshotScan1000Images(benchmark::State& state) {
    const fs::path folder = bench_folder("screenshots");
    // The 1000 names differ only in the bracketed counter, and each file holds three bytes.
    for (int i = 0; i < 1000; ++i)
        std::ofstream(folder / ("2024-05-01[12-" + std::to_string(i) +
                                "]_-66.4, 1.0, -7.6_0.0, 0.1, 0.0, 0.99_0.00 (0).png"))
            << "png";
    for (auto _ : state)
        benchmark::DoNotOptimize(scan_latest_screenshot(folder.string(), std::string("bigmap"),
                                                        map_calibration_dataset()));
    fs::remove_all(folder);
}
BENCHMARK(BM_ScreenshotScan1000Images)->Unit(benchmark::kMicrosecond);

} // namespace

// Supplies main, which runs every registered benchmark.
BENCHMARK_MAIN();
