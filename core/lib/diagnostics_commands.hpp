/*
 * Declares how the diagnostics commands are defined on a router.
 */
#pragma once

#include "diagnostics/diagnostics_log.hpp"
#include "lib/command_router.hpp"

namespace nox {

void define_diagnostics_commands(CommandRouter& router, DiagnosticsLog& log);

} // namespace nox
