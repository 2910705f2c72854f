#pragma once

#include <optional>
#include <string>
#include <vector>

namespace nox::platform {

// The executable name of a process: the base name of its program path (Windows-style paths
// included, as programs under Wine show them), else the name the system keeps for it.
std::optional<std::string> process_executable_name(int pid);

// The executable names of all running processes that can be read.
std::vector<std::string> running_executable_names();

} // namespace nox::platform
