/*
 * Defines desktop_log, which writes an event and its detail to the diagnostics log, held by
 * reference, and answers null, or the write's error text.
 */
#include "lib/diagnostics_commands.hpp"

namespace nox {

void define_diagnostics_commands(CommandRouter& router, DiagnosticsLog& log) {
    router.define("desktop_log", params<std::string, std::string>("event", "detail"),
                  [&log](const std::string& event, const std::string& detail) -> CommandResult {
                      if (auto written = log.write(event, detail); !written)
                          return std::unexpected(written.error());
                      return nullptr;
                  });
}

} // namespace nox
