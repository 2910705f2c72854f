#pragma once

#include "lib/command_router.hpp"
#include "persistence/database.hpp"

namespace nox {

// Gives the 15 storage, outbox and correction commands their bodies. `database` must outlive
// `router`'s use.
void define_storage_commands(CommandRouter& router, persistence::Database& database);

} // namespace nox
