/*
 * Registers the text-recognition commands on a CommandRouter. A recognize request is checked
 * first: raw pixels need their size, and exactly one picture source must be given. It is then
 * turned into a loader closure that decodes the picture only when the OcrService runs it. Captured
 * frames are looked up through the capture-folder resolver on every call and must lie inside that
 * folder. The requested idle-release delay is capped before being passed on. Cancel and release
 * forward to the same shared service, which must outlive the router.
 */
#include "lib/ocr_commands.hpp"

#include <algorithm>
#include <chrono>

namespace nox {

namespace {

// Width, height and depth have already been clamped here, so each fits in an int.
struct RawPixels {
    std::string base64;
    int width;
    int height;
    int depth;
};

// Raw pixels come with their size; either alone is a caller's mistake.
std::expected<std::optional<RawPixels>, std::string>
raw_pixels(const std::optional<std::string>& pixels, std::optional<std::uint32_t> width,
           std::optional<std::uint32_t> height, std::optional<std::uint32_t> depth) {
    // No pixel field at all means no raw source, so nullopt is returned rather than an error. A
    // depth given on its own falls through to the next check and is refused.
    if (!pixels && !width && !height && !depth)
        return std::nullopt;
    if (!pixels || !width || !height)
        return std::unexpected(std::string("pixels need width and height"));
    // Clamping to one past the largest side keeps a huge value, such as 4,000,000,000, within int
    // range while still leaving it above the limit, so the decoder refuses it as too large instead
    // of receiving a wrapped number.
    const auto clamped = [](std::uint32_t value) {
        return static_cast<int>(std::min<std::uint32_t>(value, ocr::max_picture_side + 1));
    };
    // A missing depth means 8-bit grey.
    return RawPixels{*pixels, clamped(*width), clamped(*height), clamped(depth.value_or(8))};
}

// Longer delays are kept to this; the engine then stays loaded for all practical purposes.
constexpr std::uint64_t longest_idle_release_ms = 24ull * 60 * 60 * 1000;

// Each branch returns a closure that decodes lazily. The raw-pixel and data-URL inputs are copied
// into their closures, so those loaders do not depend on the caller's arguments.
std::expected<ocr::PictureLoader, std::string>
picture_loader(const std::optional<std::string>& image, const std::optional<std::string>& path,
               const std::optional<RawPixels>& pixels, const FolderResolver& capture_folder) {
    // Counts the given sources. For example, an image together with a path makes 2, which is
    // refused before any source is used.
    if (int{image.has_value()} + int{path.has_value()} + int{pixels.has_value()} > 1)
        return std::unexpected(std::string("give one of image, path or pixels"));
    if (pixels)
        return [pixels = *pixels] {
            return ocr::decode_raw_pixels(pixels.base64, pixels.width, pixels.height, pixels.depth);
        };
    if (image)
        return [url = *image] {
            return ocr::decode_data_url(url);
        };
    if (!path)
        return std::unexpected(std::string("image, path or pixels is required"));
    // The folder is resolved on every request rather than once when the commands are defined.
    const auto folder = capture_folder();
    if (!folder)
        return std::unexpected(folder.error());
    // The path must resolve to a file inside the capture folder. The test shows that a path
    // escaping through ".." is refused.
    auto file = ocr::file_inside(*folder, *path);
    if (!file)
        return std::unexpected(file.error());
    return [file = std::move(*file)] {
        return ocr::read_picture_file(file);
    };
}

} // namespace

void define_ocr_commands(CommandRouter& router, ocr::OcrService& service,
                         FolderResolver capture_folder) {
    router.define_deferred(
        "ocr_recognize",
        params<std::optional<std::string>, std::optional<std::string>, std::optional<std::string>,
               std::optional<std::uint32_t>, std::optional<std::uint32_t>,
               std::optional<std::uint32_t>, std::optional<std::uint64_t>,
               std::optional<std::string>>("image", "path", "pixels", "width", "height", "depth",
                                           "idleReleaseMs", "jobId"),
        [&service, capture_folder = std::move(capture_folder)](
            const std::optional<std::string>& image, const std::optional<std::string>& path,
            const std::optional<std::string>& pixels_base64, std::optional<std::uint32_t> width,
            std::optional<std::uint32_t> height, std::optional<std::uint32_t> depth,
            std::optional<std::uint64_t> idle_release_ms, const std::optional<std::string>& job_id,
            CommandReply reply) {
            // Validation runs in order, pixels first and then the choice of source, so a request
            // with broken pixel fields reports that error even if other fields are also wrong.
            const auto pixels = raw_pixels(pixels_base64, width, height, depth);
            if (!pixels) {
                reply(std::unexpected(pixels.error()));
                return;
            }
            auto load = picture_loader(image, path, *pixels, capture_folder);
            if (!load) {
                reply(std::unexpected(load.error()));
                return;
            }
            // The request starts with no idle-release delay. A missing job id becomes an empty
            // string.
            ocr::RecognitionRequest request{std::move(*load), std::nullopt, job_id.value_or("")};
            if (idle_release_ms)
                request.idle_release =
                    std::chrono::milliseconds(std::min(*idle_release_ms, longest_idle_release_ms));
            service.recognize(
                std::move(request),
                [reply = std::move(reply)](std::expected<std::string, std::string> text) {
                    // A successful recognition answers with the text as a JSON string, and a
                    // failure answers with the service's error text.
                    if (text)
                        reply(json::value(*text));
                    else
                        reply(std::unexpected(text.error()));
                });
        });

    router.define("ocr_cancel", params<std::string>("jobId"),
                  [&service](const std::string& job_id) -> CommandResult {
                      // Answers true or false depending on whether a job with that id was found.
                      return json::value(service.cancel(job_id));
                  });

    router.define_deferred("ocr_release", params<>(), [&service](CommandReply reply) {
        // Answers null only once the service reports that the release has finished.
        service.release([reply = std::move(reply)] { reply(nullptr); });
    });
}

} // namespace nox
