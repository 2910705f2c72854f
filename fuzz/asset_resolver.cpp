// The asset scheme's resolver: the page names a file by an encoded path, and only files below
// the allowed folders may be answered. Input: the request's path; unless it starts with "/",
// it is taken relative to the allowed folder, whose name changes from run to run.
#include "fuzz_input.hpp"
#include "lib/scheme_response.hpp"

#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A scope of one folder holding a file, a subfolder, and links inside and outside it.
const fs::path& allowed_folder() {
    static const fs::path root = [] {
        const auto base =
            fs::temp_directory_path() / ("nox-fuzz-assets-" + std::to_string(::getpid()));
        fs::remove_all(base);
        fs::create_directories(base / "allowed" / "shots");
        fs::create_directories(base / "outside");
        std::ofstream(base / "allowed" / "shots" / "a b.png") << "png";
        std::ofstream(base / "outside" / "secret.txt") << "secret";
        fs::create_symlink(base / "outside", base / "allowed" / "escape");
        fs::create_symlink(base / "allowed" / "shots", base / "allowed" / "inner");
        return fs::canonical(base / "allowed");
    }();
    return root;
}

bool lies_within(const fs::path& path, const fs::path& folder) {
    const auto relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const nox::AssetScope scope{{allowed_folder()}};
    const auto input = nox::fuzz::as_text(data, size);
    std::string uri = "asset://localhost";
    if (!input.starts_with('/'))
        uri += allowed_folder().string() + "/";
    uri += input;
    const auto response = nox::answer_asset_request(uri, scope);
    if (response.status == 200 && !lies_within(fs::weakly_canonical(response.file), scope.roots[0]))
        nox::fuzz::fail("a file outside the allowed folder was answered");
    return 0;
}
