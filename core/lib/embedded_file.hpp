#pragma once

#include <span>
#include <string_view>

namespace nox {

struct EmbeddedFile {
    std::string_view path; // "/index.html"
    std::string_view bytes;
};

// The built interface bundle, sorted by path.
std::span<const EmbeddedFile> interface_bundle_files();

} // namespace nox
