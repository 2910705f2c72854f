#include "lib/command_router.hpp"

#include "support/main_thread.hpp"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace nox {

namespace {

constexpr auto main = CommandThread::main;
constexpr auto pool = CommandThread::pool;

constexpr CommandInfo commands[] = {
    {"storage_get", "storage", main, true},
    {"storage_set", "storage", main, true},
    {"storage_remove", "storage", main, true},
    {"storage_import", "storage", main, true},
    {"storage_integrity", "storage", main, true},
    {"sync_outbox_enqueue", "outbox", main, true},
    {"sync_outbox_list", "outbox", main, true},
    {"sync_outbox_acknowledge", "outbox", main, true},
    {"sync_outbox_fail", "outbox", main, true},
    {"sync_outbox_count", "outbox", main, true},
    {"sync_activity_record", "outbox", main, true},
    {"sync_activity_list", "outbox", main, true},
    {"inventory_save_snapshot", "corrections", main, true},
    {"ocr_record_correction", "corrections", main, true},
    {"ocr_clear_corrections", "corrections", main, true},
    {"desktop_log", "diagnostics", main, false},
    {"desktop_game_log_status", "game location", pool, false},
    {"desktop_set_game_log_directory", "game location", pool, false},
    {"desktop_capture_latest_screenshot", "screenshot position", pool, false},
    {"squad_scan_latest_screenshot", "screenshot position", pool, false},
    {"desktop_capture_stash_frame", "screen capture", main, false},
    {"desktop_screen_cursor_position", "screen capture", main, false},
    {"desktop_toggle_overlay", "overlay", main, false},
    {"desktop_overlay_show_mode", "overlay", main, false},
    {"desktop_overlay_set_interactive", "overlay", main, false},
    {"desktop_overlay_close", "overlay", main, false},
    {"desktop_overlay_cursor_position", "overlay", main, false},
    {"desktop_update_overlay", "overlay", main, false},
    {"desktop_overlay_inventory_scan", "overlay", main, false},
    {"desktop_overlay_inventory_scan_burst", "overlay", main, false},
    {"desktop_configure_hotkeys", "hotkeys", main, false},
    {"desktop_account_profile", "account", pool, false},
    {"desktop_account_login", "account", pool, false},
    {"desktop_account_signup", "account", pool, false},
    {"desktop_account_logout", "account", pool, false},
    {"desktop_account_sync", "sync protocol", pool, false},
    {"desktop_account_sync_v2", "sync protocol", pool, false},
    {"desktop_account_verified_activity", "verified activity", pool, false},
    {"desktop_admin_guides_request", "guide administration", pool, false},
};

const CommandInfo* find_command(std::string_view name) {
    const auto* it = std::ranges::find(commands, name, &CommandInfo::name);
    return it == std::end(commands) ? nullptr : it;
}

} // namespace

std::span<const CommandInfo> command_table() {
    return commands;
}

std::string command_not_found(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

void CommandRouter::install(std::string_view name, Handler handler) {
    const auto* info = find_command(name);
    if (!info)
        throw std::logic_error("command is not in the table: " + std::string(name));
    entries_.insert_or_assign(info->name, Entry{info, std::move(handler)});
}

void CommandRouter::dispatch(std::string_view name, json::object args, CommandReply reply) {
    // A name of the table whose owner has not given it a body is unknown to the channel too.
    const auto it = entries_.find(name);
    if (it == entries_.end()) {
        reply(std::unexpected(command_not_found(name)));
        return;
    }
    const Entry& entry = it->second;
    if (entry.info->thread == CommandThread::main) {
        reply(entry.handler(args));
        return;
    }
    pool_.submit([handler = entry.handler, args = std::move(args), reply = std::move(reply)] {
        auto result = std::make_shared<CommandResult>(handler(args));
        post_to_main([result, reply] { reply(std::move(*result)); });
    });
}

} // namespace nox
