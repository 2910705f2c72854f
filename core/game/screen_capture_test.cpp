/*
 * Exercises the capture path from finding the game window to pictures on disk. Table cases check
 * which titles or program names count as the game and which monitor is nearest a window. A fixture
 * on a real X display paints two windows in known colours, and its tests check screen copies, the
 * window list, stash frames saved as PNG, burst pictures passed through a CaptureWriter, and the
 * cursor position. decode_png reads saved files back, checking each chunk's CRC, so their pixels
 * can be compared with the painted colours. Tests on the fixture are skipped when no X display
 * opens.
 */
#include "game/capture_writer.hpp"
#include "game/screen_capture.hpp"
#include "game/test_support.hpp"
#include "platform/screen_copy.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <condition_variable>
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <mutex>
#include <thread>

namespace nox::game {
namespace {

namespace fs = std::filesystem;
using platform::Monitor;
using platform::ScreenRect;

TEST(GameWindow, TitleOrProgramNamesTheGame) {
    // The cases fix the matching rules. Case does not matter. The name matches with or without
    // single spaces between its words. Text after the name still matches, but a doubled space does
    // not. An empty title falls back to the program name. A launcher or a browser page about the
    // game is not the game.
    const struct {
        std::string title;
        std::optional<std::string> program;
        bool game;
    } cases[] = {
        {"EscapeFromTarkov", std::nullopt, true},
        {"ESCAPE FROM TARKOV", std::nullopt, true},
        {"escape from tarkov - settings", std::nullopt, true},
        {"Escape  from Tarkov", std::nullopt, false},
        {"", "EscapeFromTarkov.exe", true},
        {"Launcher", "BsgLauncher.exe", false},
        {"Tarkov wiki - Browser", "firefox", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_game_window({c.title, c.program, {}}), c.game) << c.title;
}

TEST(CaptureMonitor, NearestToTheGameWindow) {
    // A primary monitor at the origin and a left monitor at (-1920, -200) with scale 2. Example:
    // the window (-500, 0, 800, 600) overlaps the left monitor by 500 × 600 and the primary by 300
    // × 600, so the left one wins. The window at (-1900, -900) overlaps neither; it is 600 above
    // the left monitor but 1800 left of the primary, so the left one is nearest.
    const std::vector<Monitor> monitors = {
        {{0, 0, 2560, 1440}, 1.0, true},
        {{-1920, -200, 1920, 1080}, 2.0, false},
    };
    const struct {
        ScreenRect window;
        int expected_x;
    } cases[] = {
        {{100, 100, 800, 600}, 0},        {{-1800, 0, 800, 600}, -1920},
        {{-500, 0, 800, 600}, -1920},     // more of it on the left monitor
        {{-300, 0, 800, 600}, 0},         // more of it on the primary
        {{-1900, -900, 100, 100}, -1920}, // on neither: the closest
        {{3000, 2000, 10, 10}, 0},
    };
    for (const auto& c : cases) {
        const auto nearest = nearest_monitor(monitors, c.window);
        ASSERT_TRUE(nearest);
        EXPECT_EQ(nearest->bounds.x, c.expected_x) << c.window.x << "," << c.window.y;
    }
    // With no monitors there is no answer at all, not a default.
    EXPECT_FALSE(nearest_monitor({}, {0, 0, 1, 1}));
}

// Reads back a PNG as this program writes it (RGBA, or RGB read as opaque RGBA): filter type 0
// on every row.
platform::RgbaImage decode_png(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), {});
    // Reads a big-endian 32-bit value, as PNG stores chunk lengths and sizes, going through
    // uint8_t so bytes of 0x80 and above do not sign-extend.
    const auto u32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(png[at])) << 24 |
               std::uint32_t(std::uint8_t(png[at + 1])) << 16 |
               std::uint32_t(std::uint8_t(png[at + 2])) << 8 | std::uint8_t(png[at + 3]);
    };
    platform::RgbaImage image;
    std::size_t channels = 4;
    std::string idat;
    // Starts after the 8-byte signature. Each chunk takes 12 bytes besides its data: 4 for the
    // length, 4 for the type and 4 for the CRC. That is why the loop needs 12 bytes left and steps
    // by 12 + length.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = u32(at);
        const std::string type = png.substr(at + 4, 4);
        // The CRC covers the type and the data, which is length + 4 bytes from at + 4, and it is
        // stored right after the data.
        EXPECT_EQ(libdeflate_crc32(0, png.data() + at + 4, length + 4), u32(at + 8 + length))
            << type;
        if (type == "IHDR") {
            image.width = u32(at + 8);
            image.height = u32(at + 12);
            // Byte 17 is IHDR's colour type. Colour type 2 (RGB) means 3 channels; any other value
            // is taken as 4, and the header check below then catches it.
            channels = png[at + 17] == 2 ? 3 : 4;
            EXPECT_EQ(
                png.substr(at + 16, 5),
                std::string(channels == 3 ? "\x08\x02\x00\x00\x00" : "\x08\x06\x00\x00\x00", 5));
        } else if (type == "IDAT") {
            // IDAT chunks are joined into one zlib stream before inflating.
            idat += png.substr(at + 8, length);
        }
        at += 12 + length;
    }
    // Each row is one filter byte followed by its pixels; for example, 88 RGBA pixels make 1 + 352
    // = 353 bytes.
    const std::size_t row = std::size_t(image.width) * channels + 1;
    std::string raw(row * image.height, '\0');
    auto* decompressor = libdeflate_alloc_decompressor();
    // With no size out-parameter, libdeflate succeeds only when the stream fills raw exactly, so a
    // wrong size also fails here.
    EXPECT_EQ(libdeflate_zlib_decompress(decompressor, idat.data(), idat.size(), raw.data(),
                                         raw.size(), nullptr),
              LIBDEFLATE_SUCCESS);
    libdeflate_free_decompressor(decompressor);
    for (std::size_t y = 0; y < image.height; ++y) {
        // Only filter type 0 is understood; a row with any other filter is reported, and its bytes
        // are still copied as they are.
        EXPECT_EQ(raw[y * row], 0) << "row filter";
        for (std::size_t x = 0; x < image.width; ++x) {
            const auto pixel = raw.begin() + y * row + 1 + x * channels;
            image.pixels.insert(image.pixels.end(), pixel, pixel + channels);
            // RGB files come back as RGBA with opaque alpha, so they compare equal to screen
            // pixels.
            if (channels == 3)
                image.pixels.push_back(0xFF);
        }
    }
    return image;
}

std::array<std::uint8_t, 4> pixel(const platform::RgbaImage& image, std::uint32_t x,
                                  std::uint32_t y) {
    // Row-major, 4 bytes per pixel, with no bounds check; callers pass coordinates inside the
    // image.
    const auto* p = image.pixels.data() + (std::size_t(y) * image.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// A real X display with two windows painted in known colours: the "game" in orange at
// (100, 50), 64 × 32, and a blue 16 × 32 strip right of it.
class CaptureTest : public ::testing::Test {
  protected:
    // The same bytes as the pixel values given to make_window, read as R, G, B with opaque alpha.
    static constexpr std::array<std::uint8_t, 4> orange{0xFF, 0x80, 0x10, 0xFF};
    static constexpr std::array<std::uint8_t, 4> blue{0x00, 0x20, 0xF0, 0xFF};

    void SetUp() override {
        display_ = XOpenDisplay(nullptr);
        if (!display_)
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        // GDK must start as well; a failure here fails the test instead of skipping it.
        ASSERT_TRUE(gdk_init_check(nullptr, nullptr));
        // The strip is created second and raised last, so it ends up topmost.
        game_ = make_window(100, 50, 64, 32, 0xFF8010, "Escape From Tarkov");
        make_window(164, 50, 16, 32, 0x0020F0, "strip");
        XSync(display_, False);
        // Wait until the server has mapped and painted both.
        for (int i = 0; i < 100; ++i) {
            const auto copy = platform::copy_screen({164, 50, 1, 1});
            if (copy && copy->pixels[2] == 0xF0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void TearDown() override {
        // Closing the connection also frees the windows this client created.
        if (display_)
            XCloseDisplay(display_);
    }

    Window make_window(int x, int y, unsigned w, unsigned h, unsigned long colour,
                       const char* title) {
        XSetWindowAttributes attributes{};
        attributes.background_pixel = colour;
        // With override_redirect set, no window manager moves or decorates the windows, so their
        // bounds stay where they were asked to be.
        attributes.override_redirect = True;
        const Window window = XCreateWindow(display_, DefaultRootWindow(display_), x, y, w, h, 0,
                                            CopyFromParent, InputOutput, CopyFromParent,
                                            CWBackPixel | CWOverrideRedirect, &attributes);
        XStoreName(display_, window, title);
        XMapRaised(display_, window);
        return window;
    }

    Display* display_ = nullptr;
    Window game_ = 0;
    testing::TestFolder folder_;
};

TEST_F(CaptureTest, ScreenCopyAndWindowList) {
    // The area starts 4 pixels left of the game. Game pixels therefore sit at copy columns 4 to 67
    // and strip pixels at 68 to 83, and columns 84 to 87 lie right of both windows.
    const auto copy = platform::copy_screen({96, 50, 88, 32});
    ASSERT_TRUE(copy) << copy.error();
    EXPECT_EQ(copy->width, 88u);
    EXPECT_EQ(copy->height, 32u);
    EXPECT_EQ(pixel(*copy, 4, 0), orange);
    EXPECT_EQ(pixel(*copy, 67, 31), orange);
    EXPECT_EQ(pixel(*copy, 68, 0), blue);
    EXPECT_EQ(pixel(*copy, 83, 31), blue);
    EXPECT_NE(pixel(*copy, 3, 0), orange);

    // One copier, areas of two sizes: the second copy must not reuse the first one's image.
    platform::ScreenCopier copier;
    ASSERT_TRUE(copier.copy({96, 50, 88, 32}));
    // This area starts at y 40, ten rows above the strip. Row 9 is screen y 49, just above it, and
    // row 41 is y 81, the strip's last row; column 15 is x 179.
    const auto strip = copier.copy({164, 40, 16, 42});
    ASSERT_TRUE(strip) << strip.error();
    EXPECT_TRUE(copier.used_shared_memory()) << "Xvfb shares memory with its clients";
    ASSERT_EQ(strip->width(), 16u);
    ASSERT_EQ(strip->height(), 42u);
    std::vector<std::uint8_t> row(16 * 4);
    strip->rgba_row(41, row.data());
    EXPECT_TRUE(std::equal(blue.begin(), blue.end(), row.begin() + 15 * 4));
    strip->rgba_row(9, row.data());
    EXPECT_FALSE(std::equal(blue.begin(), blue.end(), row.begin())) << "above the strip";

    const auto windows = platform::top_level_windows();
    ASSERT_TRUE(windows) << windows.error();
    ASSERT_GE(windows->size(), 2u);
    // Listed from the top down, so the strip, raised after the game window, comes first.
    EXPECT_EQ((*windows)[0].title, "strip") << "topmost first";
    EXPECT_EQ((*windows)[1].title, "Escape From Tarkov");
    EXPECT_EQ((*windows)[1].bounds, (ScreenRect{100, 50, 64, 32}));
    // Both windows belong to this test process, so the owner's program name is the test binary's.
    EXPECT_EQ((*windows)[1].program, "nox_game_capture_test") << "owner found through XRes";
}

TEST_F(CaptureTest, StashFramesCoverTheGameMonitor) {
    const auto monitor = capture_monitor();
    ASSERT_TRUE(monitor) << monitor.error();
    const fs::path folder = folder_.path() / "overlay";

    CaptureSession session;
    const auto first = session.capture_stash_frame(folder, 1);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->path, (folder / "stash-sync-1.png").string());
    // A stash frame covers the whole capture monitor and records its origin. Screen points become
    // picture points by subtracting that origin, as the pixel checks below do for the game's
    // top-left corner and the strip's bottom-right one.
    EXPECT_EQ(first->x, monitor->bounds.x);
    EXPECT_EQ(first->y, monitor->bounds.y);
    EXPECT_EQ(first->width, monitor->bounds.width);
    EXPECT_EQ(first->height, monitor->bounds.height);
    const auto picture = decode_png(first->path);
    EXPECT_EQ(picture.width, first->width);
    EXPECT_EQ(picture.height, first->height);
    EXPECT_EQ(pixel(picture, 100 - first->x, 50 - first->y), orange);
    EXPECT_EQ(pixel(picture, 179 - first->x, 81 - first->y), blue);

    // The same slot again: same path, the file replaced by the new picture.
    XSetWindowBackground(display_, game_, 0x00FF00);
    XClearWindow(display_, game_);
    XSync(display_, False);
    const auto second = session.capture_stash_frame(folder, 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->path, first->path);
    EXPECT_TRUE(session.used_shared_memory());
    EXPECT_EQ(pixel(decode_png(second->path), 100 - first->x, 50 - first->y),
              (std::array<std::uint8_t, 4>{0x00, 0xFF, 0x00, 0xFF}));

    const auto refused = session.capture_stash_frame(folder, 3);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "invalid_capture_slot");
    EXPECT_FALSE(fs::exists(folder / "stash-sync-3.png"));
    // Only the rewritten slot 1 file is there; the refused slot left nothing behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1) << "no stray files";

    // scaleFactor is expected as 1.0 here, beside the frame's path and monitor bounds.
    EXPECT_EQ(to_json(*first), (json::object{{"path", first->path},
                                             {"x", first->x},
                                             {"y", first->y},
                                             {"width", first->width},
                                             {"height", first->height},
                                             {"scaleFactor", 1.0}}));
}

// A burst hands its pictures to the writer's thread and copies the next frame into the buffer
// of one already written, which may have held a larger area.
TEST_F(CaptureTest, BurstPicturesAreWrittenInOrderAndTheirBuffersTakeTheNextCopy) {
    const fs::path folder = folder_.path() / "overlay";
    CaptureSession session;
    CaptureWriter writer;
    std::mutex lock;
    std::condition_variable changed;
    // Each entry pairs the written frame, or its error, with the picture the writer hands back, so
    // its buffer can be grabbed into again.
    std::vector<std::pair<std::expected<CaptureFrame, std::string>, CapturedPicture>> written;
    const auto write = [&](CapturedPicture picture, std::string name) {
        // The callback runs on the writer's thread; it appends under the lock and wakes wait_for.
        writer.write(std::move(picture), folder, std::move(name), [&](auto frame, auto picture) {
            std::lock_guard held(lock);
            written.emplace_back(std::move(frame), std::move(picture));
            changed.notify_all();
        });
    };
    const auto wait_for = [&](std::size_t count) {
        std::unique_lock held(lock);
        // Waits up to 10 seconds for exactly count results; false on timeout, which the ASSERTs
        // turn into a failure.
        return changed.wait_for(held, std::chrono::seconds(10),
                                [&] { return written.size() == count; });
    };

    CapturedPicture game, strip;
    ASSERT_TRUE(session.grab({{96, 50, 88, 32}, 1.0, false}, game));
    ASSERT_TRUE(session.grab({{164, 40, 16, 42}, 1.0, false}, strip));
    write(std::move(game), "burst-0.png");
    write(std::move(strip), "burst-1.png");
    ASSERT_TRUE(wait_for(2));
    ASSERT_TRUE(written[0].first) << written[0].first.error();
    ASSERT_TRUE(written[1].first) << written[1].first.error();
    EXPECT_EQ(written[0].first->path, (folder / "burst-0.png").string()) << "in order";
    EXPECT_EQ(written[1].first->x, 164);
    EXPECT_EQ(pixel(decode_png(written[0].first->path), 4, 0), orange);
    EXPECT_EQ(pixel(decode_png(written[1].first->path), 15, 41), blue);
    // Stored, not compressed, and without the screen's alpha: the page reads the pixels
    // straight out of the file.
    for (const auto& [frame, picture] : written) {
        // Equality needs the captured alpha to be 0xFF, since the decoder fills in opaque alpha
        // for RGB files.
        EXPECT_EQ(decode_png(frame->path).pixels, picture.image.pixels) << frame->path;
        const auto colour_bytes = picture.image.pixels.size() / 4 * 3;
        // Example for the 88 × 32 picture: 2816 pixels make 8448 colour bytes and 11264 RGBA
        // bytes. A stored RGB file with headers lands between the two, while compressing would
        // fall below the lower bound.
        EXPECT_GT(fs::file_size(frame->path), colour_bytes) << frame->path;
        EXPECT_LT(fs::file_size(frame->path), picture.image.pixels.size()) << frame->path;
    }

    CapturedPicture reused = std::move(written[0].second); // 88 × 32 pixels' buffer
    ASSERT_TRUE(session.grab({{164, 40, 16, 42}, 1.0, false}, reused));
    // The buffer that held 88 × 32 pixels now holds the smaller area, 16 × 42 × 4 = 2688 bytes,
    // with nothing left over from the first picture.
    EXPECT_EQ(reused.image.pixels.size(), 16u * 42 * 4);
    write(std::move(reused), "burst-2.png");
    ASSERT_TRUE(wait_for(3));
    ASSERT_TRUE(written[2].first) << written[2].first.error();
    const auto picture = decode_png(written[2].first->path);
    EXPECT_EQ(picture.width, 16u);
    EXPECT_EQ(picture.height, 42u);
    EXPECT_EQ(pixel(picture, 15, 41), blue);
    EXPECT_NE(pixel(picture, 0, 0), blue) << "above the strip";
}

TEST_F(CaptureTest, CursorRelativeToTheCaptureMonitor) {
    // Moves the pointer to screen point (120, 60); the expected cursor is that point less the
    // monitor's origin.
    XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, 120, 60);
    XSync(display_, False);
    const auto monitor = capture_monitor();
    ASSERT_TRUE(monitor);
    const auto cursor = cursor_on_capture_monitor();
    ASSERT_TRUE(cursor) << cursor.error();
    EXPECT_EQ(*cursor, (std::pair{120 - monitor->bounds.x, 60 - monitor->bounds.y}));
}

} // namespace
} // namespace nox::game
