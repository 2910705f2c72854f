#include "lib/ocr_commands.hpp"

#include <algorithm>
#include <chrono>

namespace nox {

namespace {

struct GrayPixels {
    std::string base64;
    int width;
    int height;
};

// The grey form comes with its size; either member alone is a caller's mistake.
std::expected<std::optional<GrayPixels>, std::string>
gray_pixels(const std::optional<std::string>& gray, std::optional<std::uint32_t> width,
            std::optional<std::uint32_t> height) {
    if (!gray && !width && !height)
        return std::nullopt;
    if (!gray || !width || !height)
        return std::unexpected(std::string("gray needs width and height"));
    const auto side = [](std::uint32_t value) {
        return static_cast<int>(std::min<std::uint32_t>(value, ocr::max_picture_side + 1));
    };
    return GrayPixels{*gray, side(*width), side(*height)};
}

// Longer delays are kept to this; the engine then stays loaded for all practical purposes.
constexpr std::uint64_t longest_idle_release_ms = 24ull * 60 * 60 * 1000;

std::expected<ocr::PictureLoader, std::string>
picture_loader(const std::optional<std::string>& image, const std::optional<std::string>& path,
               const std::optional<GrayPixels>& gray, const FolderResolver& capture_folder) {
    if (int{image.has_value()} + int{path.has_value()} + int{gray.has_value()} > 1)
        return std::unexpected(std::string("give one of image, path or gray"));
    if (gray)
        return [gray = *gray] {
            return ocr::decode_gray_pixels(gray.base64, gray.width, gray.height);
        };
    if (image)
        return [url = *image] {
            return ocr::decode_data_url(url);
        };
    if (!path)
        return std::unexpected(std::string("image, path or gray is required"));
    const auto folder = capture_folder();
    if (!folder)
        return std::unexpected(folder.error());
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
               std::optional<std::uint64_t>, std::optional<std::string>>(
            "image", "path", "gray", "width", "height", "idleReleaseMs", "jobId"),
        [&service, capture_folder = std::move(capture_folder)](
            const std::optional<std::string>& image, const std::optional<std::string>& path,
            const std::optional<std::string>& gray_base64, std::optional<std::uint32_t> width,
            std::optional<std::uint32_t> height, std::optional<std::uint64_t> idle_release_ms,
            const std::optional<std::string>& job_id, CommandReply reply) {
            const auto gray = gray_pixels(gray_base64, width, height);
            if (!gray) {
                reply(std::unexpected(gray.error()));
                return;
            }
            auto load = picture_loader(image, path, *gray, capture_folder);
            if (!load) {
                reply(std::unexpected(load.error()));
                return;
            }
            ocr::RecognitionRequest request{std::move(*load), std::nullopt, job_id.value_or("")};
            if (idle_release_ms)
                request.idle_release =
                    std::chrono::milliseconds(std::min(*idle_release_ms, longest_idle_release_ms));
            service.recognize(
                std::move(request),
                [reply = std::move(reply)](std::expected<std::string, std::string> text) {
                    if (text)
                        reply(json::value(*text));
                    else
                        reply(std::unexpected(text.error()));
                });
        });

    router.define("ocr_cancel", params<std::string>("jobId"),
                  [&service](const std::string& job_id) -> CommandResult {
                      return json::value(service.cancel(job_id));
                  });

    router.define_deferred("ocr_release", params<>(), [&service](CommandReply reply) {
        service.release([reply = std::move(reply)] { reply(nullptr); });
    });
}

} // namespace nox
