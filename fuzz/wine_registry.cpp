// The Wine registry reader: the prefix's system.reg and the Windows paths stored in it.
// Input: the key, a line feed, the value name, a line feed, then the file's text.
#include "platform/linux/wine_registry.hpp"

#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace nox::platform::wine;
    const auto [key, rest] = nox::fuzz::split_line(nox::fuzz::as_text(data, size));
    const auto [value, file_text] = nox::fuzz::split_line(rest);
    const auto found = RegistryText(std::string(file_text)).find_string_value(key, value);
    if (found) {
        const std::filesystem::path prefix = "/nonexistent/prefix";
        if (const auto mapped = map_path(prefix, *found);
            mapped && mapped->string().rfind((prefix / "dosdevices").string(), 0) != 0)
            nox::fuzz::fail("a mapped path outside the prefix's drives");
    }
    return 0;
}
