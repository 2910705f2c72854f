#pragma once

#include "lib/command_router.hpp"

namespace nox {

// The four account commands: sign-in, sign-up, profile and sign-out (they run on the pool).
void define_account_commands(CommandRouter& router);

} // namespace nox
