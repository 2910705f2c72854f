#include "lib/deep_links.hpp"

#include <algorithm>
#include <cctype>

namespace nox {

std::vector<std::string> deep_link_urls(std::span<const std::string> arguments) {
    std::vector<std::string> urls;
    for (const auto& argument : arguments) {
        constexpr std::string_view scheme = "nox://";
        if (argument.size() <= scheme.size())
            continue;
        const bool matches = std::ranges::equal(
            std::string_view(argument).substr(0, scheme.size()), scheme,
            [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
        if (matches)
            urls.push_back(argument);
    }
    return urls;
}

} // namespace nox
