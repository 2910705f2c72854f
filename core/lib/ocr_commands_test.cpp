/*
 * Exercises the recognition commands end to end against a real OcrService loaded with the bundled
 * models. Pictures of rendered words are given as data URLs, captured files or raw pixels, and the
 * recognised text or the error message is compared. The fixture creates a per-process capture
 * folder under the temp directory and removes it on both construction and destruction. Each call
 * dispatches through the router and spins the GLib main loop until the deferred answer arrives.
 */
#include "lib/ocr_commands.hpp"
#include "ocr/test_pictures.hpp"

#include <fstream>
#include <glib.h>
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <unistd.h>

namespace nox {
namespace {

namespace fs = std::filesystem;
namespace pictures = ocr::test_pictures;

// A result as text, so a table can hold values and errors alike.
std::string describe(const CommandResult& result) {
    return result ? json::serialize(*result) : "error: " + result.error();
}

// The picture's pixels in base64 as the page sends them: grey bytes, or (depth 1) one bit each,
// set for the dark ones.
json::object raw_pixels(const std::string& png, int depth) {
    // The picture is first reduced to 8-bit grey, so both depths are built from the same grey
    // values.
    const auto picture = ocr::decode_picture(png);
    const ocr::Picture gray(pixConvertTo8(picture->get(), 0));
    const int width = pixGetWidth(gray.get()), height = pixGetHeight(gray.get());
    std::string bytes;
    for (int y = 0; y < height; ++y) {
        const l_uint32* line = pixGetData(gray.get()) + y * pixGetWpl(gray.get());
        for (int x = 0; x < width; ++x) {
            const auto value = static_cast<unsigned char>(GET_DATA_BYTE(line, x));
            if (depth == 8)
                bytes.push_back(static_cast<char>(value));
            else {
                // Each row starts a new byte, so a row with a width that is not a multiple of 8
                // ends in padding bits. For example, a width of 10 gives 2 bytes per row.
                if (x % 8 == 0)
                    bytes.push_back(0);
                // Grey values below 128 count as dark. The bit is set most-significant first, so
                // x=1 sets 0x40.
                if (value < 128)
                    bytes.back() = static_cast<char>(bytes.back() | (0x80 >> (x % 8)));
            }
        }
    }
    // g_base64_encode allocates its result with GLib, so the unique_ptr frees it with g_free.
    std::unique_ptr<gchar, decltype(&g_free)> encoded(
        g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()), &g_free);
    return {{"pixels", encoded.get()}, {"width", width}, {"height", height}, {"depth", depth}};
}

class OcrCommands : public ::testing::Test {
  protected:
    OcrCommands() {
        // Anything left over from an earlier run with the same process id is cleared, so each test
        // starts with an empty folder.
        fs::remove_all(root_);
        fs::create_directories(capture_folder_);
        define_ocr_commands(router_, service_, [folder = capture_folder_] {
            return std::expected<fs::path, std::string>(folder);
        });
    }
    ~OcrCommands() override { fs::remove_all(root_); }

    void write(const fs::path& file, const std::string& bytes) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }

    // Sends one command and runs the main loop until its answer arrives.
    std::string call(std::string_view name, json::object args, std::string_view window = "main") {
        std::optional<CommandResult> result;
        router_.dispatch(
            name, std::move(args), [&](CommandResult r) { result = r; }, window);
        // Recognition answers later from the main loop, so the loop runs until the callback has
        // stored a result.
        while (!result)
            g_main_context_iteration(nullptr, TRUE);
        return describe(*result);
    }

    const fs::path root_ =
        fs::temp_directory_path() / ("nox-ocr-cmd-" + std::to_string(::getpid()));
    // The resolver handed to the commands always returns this folder, and elsewhere.png is written
    // one level above it.
    const fs::path capture_folder_ = root_ / "cache" / "overlay";
    TaskPool pool_{1};
    ocr::OcrService service_{NOX_OCR_MODELS};
    CommandRouter router_{pool_};
};

// The table covers each source type, each decoding failure and each argument conflict. Pixel cases
// are built from a valid grey picture with one field changed.
TEST_F(OcrCommands, RecognisesADataUrlOrACapturedFrameAndRefusesWhatItCannotRead) {
    write(capture_folder_ / "stash-0.png", pictures::text_png("Interchange"));
    write(root_ / "cache" / "elsewhere.png", pictures::text_png("Interchange"));
    write(capture_folder_ / "broken.png", "not a picture");
    const auto frame = (capture_folder_ / "stash-0.png").string();
    const auto gray = raw_pixels(pictures::text_png("Customs"), 8);
    // Light text on a dark background becomes mostly set bits at depth 1. The Cyrillic word checks
    // that non-Latin text is recognised from 1-bit input.
    const auto bits = raw_pixels(pictures::text_png("Лес", {.light_on_dark = true}), 1);
    const auto width = gray.at("width").as_int64();
    const auto with = [](json::object args, std::string_view key, json::value value) {
        args[key] = std::move(value);
        return args;
    };

    const struct {
        json::object args;
        std::string answer;
    } cases[] = {
        {{{"image", pictures::data_url(pictures::text_png("Развязка"))}, {"jobId", "a"}},
         R"("Развязка")"},
        {{{"path", frame}, {"idleReleaseMs", 60000}}, R"("Interchange")"},
        {{{"path", (capture_folder_ / ".." / "elsewhere.png").string()}},
         "error: path is outside the capture folder"},
        {{{"path", (capture_folder_ / "missing.png").string()}}, "error: image file not found"},
        {{{"path", (capture_folder_ / "broken.png").string()}}, "error: image cannot be decoded"},
        {{{"image", "data:image/png;base64,"}}, "error: image is empty"},
        {{{"image", "data:image/png;base64,AAAA"}}, "error: image cannot be decoded"},
        {gray, R"("Customs")"},
        {bits, R"("Лес")"},
        {with(gray, "width", width + 1), "error: pixels do not match width × height"},
        {with(gray, "depth", 1), "error: pixels do not match width × height"},
        {with(gray, "depth", 4), "error: depth is 8 or 1"},
        {with(gray, "width", 0), "error: image is empty"},
        {with(gray, "height", 20000), "error: image is too large"},
        {{{"pixels", "AAAA"}, {"width", 3}}, "error: pixels need width and height"},
        {{{"image", "data:image/png;base64,AAAA"}, {"path", frame}},
         "error: give one of image, path or pixels"},
        {with(gray, "path", json::value(frame)), "error: give one of image, path or pixels"},
        {{{"image", nullptr}}, "error: image, path or pixels is required"},
        {{{"path", frame}, {"idleReleaseMs", -1}},
         "error: invalid args `idleReleaseMs` for command `ocr_recognize`: invalid value: "
         "integer `-1`, expected u64"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(call("ocr_recognize", c.args), c.answer) << json::serialize(c.args);
}

// Every command is refused when dispatched for the window "overlay", even with empty arguments,
// and the error names both the command and the window.
TEST_F(OcrCommands, OnlyTheMainWindowMayUseTextRecognition) {
    for (const auto* name : {"ocr_recognize", "ocr_cancel", "ocr_release"})
        EXPECT_EQ(call(name, {}, "overlay"),
                  "error: " + std::string(name) + " not allowed on window overlay");
}

TEST_F(OcrCommands, CancelTellsWhetherAJobWasFoundAndReleaseAnswersNull) {
    EXPECT_EQ(call("ocr_cancel", {{"jobId", "nothing-runs"}}), "false");
    EXPECT_EQ(call("ocr_cancel", {}),
              "error: invalid args `jobId` for command `ocr_cancel`: command ocr_cancel missing "
              "required key jobId");
    // A recognition loads the engine, so the following release has something to unload.
    EXPECT_EQ(call("ocr_recognize", {{"image", pictures::data_url(pictures::text_png("Woods"))}}),
              R"("Woods")");
    EXPECT_TRUE(service_.engine_loaded());
    EXPECT_EQ(call("ocr_release", {}), "null");
    EXPECT_FALSE(service_.engine_loaded());
}

} // namespace
} // namespace nox
