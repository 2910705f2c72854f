#include "lib/deep_links.hpp"

#include "support/ascii.hpp"

namespace nox {

std::vector<std::string> deep_link_urls(std::span<const std::string> arguments) {
    std::vector<std::string> urls;
    for (const auto& argument : arguments) {
        constexpr std::string_view scheme = "nox://";
        if (argument.size() <= scheme.size())
            continue;
        if (ascii_lower(std::string_view(argument).substr(0, scheme.size())) == scheme)
            urls.push_back(argument);
    }
    return urls;
}

} // namespace nox
