#pragma once

#include "http/router.hpp"
#include "squads/squad_rooms.hpp"

namespace nox::service {

// POST /v1/squads and the room socket /v1/squads/{lobby}/ws?token=…&name=….
void add_squad_routes(Router& router, SquadRooms& rooms);

} // namespace nox::service
