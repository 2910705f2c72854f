#pragma once

#include <span>
#include <string>
#include <vector>

namespace nox {

// The arguments that are URLs of the application's "nox" scheme, in order.
std::vector<std::string> deep_link_urls(std::span<const std::string> arguments);

} // namespace nox
