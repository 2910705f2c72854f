#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace nox {

// What a custom-scheme request is answered with, before it is handed to the web view.
struct SchemeResponse {
    int status = 200;
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string_view body;      // bundle bytes (live as long as the program)
    std::filesystem::path file; // or a file to stream
};

// The bare MIME type: the web view compares it as a whole (a "; charset" suffix makes it
// refuse style sheets); the bundle's text files are all UTF-8.
std::string_view content_type_for(std::string_view path);

// app://localhost/<path>: a file of the embedded interface bundle, with the policy header.
SchemeResponse answer_app_request(std::string_view uri, const std::string& policy);

// The two folders the asset scheme may read below.
struct AssetScope {
    std::vector<std::filesystem::path> roots;
};
AssetScope configured_asset_scope();

// asset://localhost/<percent-encoded absolute path>: the file when it lies inside the scope
// (canonical paths, symlinks resolved), 403 for anything outside it, 404 when missing.
SchemeResponse answer_asset_request(std::string_view uri, const AssetScope& scope);

} // namespace nox
