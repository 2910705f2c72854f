#include "lib/ocr_commands.hpp"

#include <algorithm>
#include <chrono>

namespace nox {

namespace {

// Longer delays are kept to this; the engine then stays loaded for all practical purposes.
constexpr std::uint64_t longest_idle_release_ms = 24ull * 60 * 60 * 1000;

std::expected<ocr::PictureLoader, std::string>
picture_loader(const std::optional<std::string>& image, const std::optional<std::string>& path,
               const FolderResolver& capture_folder) {
    if (image && path)
        return std::unexpected(std::string("give either image or path, not both"));
    if (image)
        return [url = *image] {
            return ocr::decode_data_url(url);
        };
    if (!path)
        return std::unexpected(std::string("image or path is required"));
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
        params<std::optional<std::string>, std::optional<std::string>, std::optional<std::uint64_t>,
               std::optional<std::string>>("image", "path", "idleReleaseMs", "jobId"),
        [&service, capture_folder = std::move(capture_folder)](
            const std::optional<std::string>& image, const std::optional<std::string>& path,
            std::optional<std::uint64_t> idle_release_ms, const std::optional<std::string>& job_id,
            CommandReply reply) {
            auto load = picture_loader(image, path, capture_folder);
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
