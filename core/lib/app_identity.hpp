/*
 * Compile-time identity constants: the product name, version, the identifier that names the data
 * and cache folders, a fatal-error message, and window labels.
 */
#pragma once

#include <string_view>

namespace nox::app {

inline constexpr std::string_view product_name = "NOX Kestrel Raidmate";
inline constexpr std::string_view version = "3.4.2";
inline constexpr std::string_view identifier = "com.nox.raidmate";
inline constexpr std::string_view fatal_message = "failed to run NOX desktop runtime";

inline constexpr std::string_view main_label = "main";
inline constexpr std::string_view overlay_label = "overlay";

} // namespace nox::app
