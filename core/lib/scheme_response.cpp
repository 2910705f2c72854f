/*
 * Answers the web view's two custom schemes by splitting each URI into host and still-encoded
 * path, then percent-decoding the path. App requests look the path up among the embedded bundle
 * files, and every answer gets the policy and nosniff headers. Asset requests are checked against
 * the scope twice: once lexically, before the disk is touched, and again after symlinks are
 * resolved. They answer with a file to stream. Refusals and misses are bodiless text/plain 403 or
 * 404 answers.
 */
#include "lib/scheme_response.hpp"

#include "game/screenshot_position.hpp"
#include "lib/app_identity.hpp"
#include "lib/embedded_file.hpp"
#include "platform/known_folders.hpp"
#include "support/ascii.hpp"

#include <algorithm>
#include <optional>

namespace nox {

namespace fs = std::filesystem;

namespace {

struct SplitUri {
    std::string_view host;
    std::string_view path;
};

// "scheme://host/path?query#fragment" -> host and the raw (still encoded) path.
std::optional<SplitUri> split_uri(std::string_view uri) {
    const auto separator = uri.find("://");
    if (separator == std::string_view::npos)
        return std::nullopt;
    auto rest = uri.substr(separator + 3);
    rest = rest.substr(0, rest.find_first_of("?#"));
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos)
        return SplitUri{rest, "/"};
    return SplitUri{rest.substr(0, slash), rest.substr(slash)};
}

std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // A '%' at the end with only one digit after it, as in "%4", fails instead of reading past
        // the text. Otherwise "%41" yields 4*16+1 = 65, which is 'A'.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hex_digit(text[i + 1]), low = hex_digit(text[i + 2]);
        // A negative digit value marks a non-hex character, so "%zz" rejects the whole path.
        if (high < 0 || low < 0)
            return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

SchemeResponse status_only(int status) {
    SchemeResponse response;
    response.status = status;
    response.content_type = "text/plain";
    return response;
}

bool lies_within(const fs::path& path, const fs::path& root) {
    // Compares component by component: root "/a/b" holds "/a/b/c" but not "/a/bc".
    auto [root_end, path_it] = std::ranges::mismatch(root, path);
    return root_end == root.end();
}

bool lexical_inside(const fs::path& path, const AssetScope& scope) {
    return std::ranges::any_of(scope.roots, [&](const fs::path& root) {
        return lies_within(path, root.lexically_normal());
    });
}

} // namespace

std::string_view content_type_for(std::string_view path) {
    static constexpr std::pair<std::string_view, std::string_view> types[] = {
        {".html", "text/html"},    {".js", "text/javascript"},    {".mjs", "text/javascript"},
        {".css", "text/css"},      {".json", "application/json"}, {".map", "application/json"},
        {".svg", "image/svg+xml"}, {".png", "image/png"},         {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},   {".webp", "image/webp"},       {".bmp", "image/bmp"},
        {".gif", "image/gif"},     {".ico", "image/x-icon"},      {".woff2", "font/woff2"},
        {".woff", "font/woff"},    {".wasm", "application/wasm"}, {".txt", "text/plain"},
    };
    // Only the lowercased text after the last dot counts, so "shot.PNG" gives image/png. A name
    // with no dot or an unlisted suffix gives application/octet-stream.
    const auto dot = path.rfind('.');
    if (dot != std::string_view::npos) {
        const auto extension = ascii_lower(path.substr(dot));
        for (const auto& [suffix, type] : types)
            if (suffix == extension)
                return type;
    }
    return "application/octet-stream";
}

SchemeResponse answer_app_request(std::string_view uri, const std::string& policy) {
    SchemeResponse response;
    const auto split = split_uri(uri);
    std::optional<std::string> path = split ? percent_decode(split->path) : std::nullopt;
    if (path && *path == "/")
        path = "/index.html";
    const auto files = interface_bundle_files();
    // The decoded path must match a bundle path exactly, so an undecodable URI or an unknown name
    // becomes 404.
    const auto found =
        path ? std::ranges::find(files, std::string_view(*path), &EmbeddedFile::path) : files.end();
    if (found == files.end()) {
        response = status_only(404);
    } else {
        response.content_type = content_type_for(found->path);
        response.body = found->bytes;
    }
    // These headers are added after the status is chosen, so 404 answers carry the policy too.
    response.headers.emplace_back("Content-Security-Policy", policy);
    response.headers.emplace_back("X-Content-Type-Options", "nosniff");
    return response;
}

AssetScope configured_asset_scope() {
    AssetScope scope;
    // A folder that cannot be found adds no root. With no roots, every asset request fails the
    // lexical check.
    if (auto screenshots = game::default_screenshots_folder())
        scope.roots.push_back(std::move(*screenshots));
    if (const auto cache = platform::local_cache_folder())
        scope.roots.push_back(*cache / app::identifier / "overlay");
    return scope;
}

SchemeResponse answer_asset_request(std::string_view uri, const AssetScope& scope) {
    const auto split = split_uri(uri);
    auto decoded = split ? percent_decode(split->path) : std::nullopt;
    // Malformed escapes and a decoded NUL get the same 403 as an outside path.
    if (!decoded || decoded->find('\0') != std::string::npos)
        return status_only(403);
    // The page sends the whole path as one encoded segment, so "/" + "/home/..." arrives.
    const auto first = decoded->find_first_not_of('/');
    // Leading slashes collapse to one: "//home/u/x" becomes "/home/u/x", and a path of only
    // slashes becomes "/".
    const fs::path requested =
        first == std::string::npos ? fs::path("/") : fs::path("/" + decoded->substr(first));
    // This also catches ".." that arrives encoded, such as "%2e%2e".
    if (std::ranges::any_of(requested, [](const fs::path& part) { return part == ".."; }))
        return status_only(403);
    // Refuse outside paths before touching the disk, so nothing leaks whether they exist.
    if (!lexical_inside(requested, scope))
        return status_only(403);
    std::error_code error;
    // This fails for a missing file or a dangling link, so 404 is only ever returned for paths
    // that were already lexically inside the scope.
    const auto real = fs::canonical(requested, error);
    if (error)
        return status_only(404);
    // Symlinks are followed, but only to places inside one of the folders.
    const bool inside = std::ranges::any_of(scope.roots, [&](const fs::path& allowed) {
        std::error_code root_error;
        const auto real_root = fs::canonical(allowed, root_error);
        return !root_error && lies_within(real, real_root);
    });
    if (!inside)
        return status_only(403);
    if (!fs::is_regular_file(real, error))
        return status_only(404);
    SchemeResponse response;
    response.content_type = content_type_for(real.string());
    // The file is returned by path, not read here.
    response.file = real;
    return response;
}

} // namespace nox
