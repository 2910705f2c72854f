#pragma once

#include "lib/command_router.hpp"
#include "overlay/overlay_snapshot.hpp"
#include "support/event_emitter.hpp"

namespace nox {

template <> struct ArgDecoder<OverlaySnapshot> {
    static std::expected<OverlaySnapshot, std::string> decode(const json::value& v);
};

void define_overlay_commands(CommandRouter& router, EventEmitter& events);

} // namespace nox
