#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace nox::platform {

// The folder that holds the running program's executable.
std::expected<std::filesystem::path, std::string> program_folder();

// Hands memory the allocator keeps free back to the system, after a large release.
void return_free_memory();

// The process's resident memory in bytes.
std::expected<std::size_t, std::string> resident_memory_bytes();

} // namespace nox::platform
