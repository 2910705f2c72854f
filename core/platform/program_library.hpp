#pragma once

#include <expected>
#include <string>

namespace nox::platform {

// Loads a library built with the program (`nox_add_program_library`) and returns the address of
// its entry function. The program keeps such a library out of its start when what it links is
// costly in memory and only some sessions use it. Looks beside the program first (installed, and
// the app in the build tree), then in the library search path (tests and benchmarks). The library
// stays loaded for the life of the process.
std::expected<void*, std::string> program_library_entry(const char* file, const char* entry);

} // namespace nox::platform
