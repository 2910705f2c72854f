// The "nox" links among a launch's arguments. Input: the arguments, separated by NUL.
#include "lib/deep_links.hpp"

#include "fuzz_input.hpp"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments;
    std::string_view text = nox::fuzz::as_text(data, size);
    // Splits at every NUL, keeping empty pieces: "a\0\0b" gives "a", "", "b", and no NUL gives one
    // argument.
    while (true) {
        const auto end = text.find('\0');
        arguments.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    // Each returned link must equal one of the arguments and be longer than six characters.
    for (const auto& url : nox::deep_link_urls(arguments))
        if (std::ranges::find(arguments, url) == arguments.end() || url.size() <= 6)
            nox::fuzz::fail("a link that is not one of the arguments");
    return 0;
}
