#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace nox::platform {

// The folder that holds the running program's executable.
std::expected<std::filesystem::path, std::string> program_folder();

// Hands memory the allocator keeps free back to the system, after a large release.
void return_free_memory();

// Keeps the allocator from holding on to freed memory in this process and in the helper
// processes it starts later (WebKit's web and network processes inherit the environment).
// glibc raises its mmap threshold each time a large block is freed, after which large blocks
// come from the heap and stay resident once freed; a fixed threshold hands them back.
void return_freed_memory_promptly();

// `tunables` (a GLIBC_TUNABLES value) with the fixed thresholds added; settings already given
// there are kept.
std::string with_prompt_release_tunables(std::string_view tunables);

// The process's resident memory in bytes.
std::expected<std::size_t, std::string> resident_memory_bytes();

} // namespace nox::platform
