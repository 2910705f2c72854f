#pragma once

#include <string>
#include <string_view>

namespace nox::service {

// ASCII and Cyrillic lower case; other characters kept.
std::string fold_case(std::string_view text);

// Lower case (ASCII and Cyrillic) with everything but letters and digits dropped, so that
// "Streets of Tarkov", "streets-of-tarkov" and "StreetsOfTarkov" are one name.
std::string normalized_name(std::string_view text);

} // namespace nox::service
