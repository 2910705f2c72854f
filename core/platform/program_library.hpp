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

// The table of functions a program library's entry (taking nothing) returns.
template <typename Table>
std::expected<const Table*, std::string> program_library_table(const char* file,
                                                               const char* entry) {
    const auto address = program_library_entry(file, entry);
    if (!address)
        return std::unexpected(address.error());
    return reinterpret_cast<const Table* (*)()>(*address)();
}

} // namespace nox::platform
