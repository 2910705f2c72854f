#pragma once

#include "lib/command_router.hpp"

namespace nox {

// The account commands (sign-in, sign-up, profile, sign-out), verified activity and guide
// administration; they run on the pool.
void define_account_commands(CommandRouter& router);

} // namespace nox
