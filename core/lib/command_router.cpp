/*
 * Holds the fixed table of every command the pages may call, each row with its owner, the thread
 * its body runs on, a database flag and whether only the main window may call it. install ties a
 * body to a row of the table. dispatch looks the name up among installed bodies, checks the
 * calling window and then runs the body on the main loop, runs it with a reply that is posted to
 * the main loop (worker), or submits it to the task pool. The reply reaches the caller on the main
 * loop's thread.
 */
#include "lib/command_router.hpp"

#include "support/main_thread.hpp"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace nox {

namespace {

constexpr auto main = CommandThread::main;
constexpr auto pool = CommandThread::pool;
constexpr auto worker = CommandThread::worker;
// Names the fifth field of a row; rows that leave it out take the false default.
constexpr bool main_window_only = true;

// Names must be unique, since find_command returns the first match and entries_ is keyed by name;
// the table test checks each name appears once.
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
    {"desktop_overlay_set_drawn_area", "overlay", main, false},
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
    {"ocr_recognize", "text recognition", worker, false, main_window_only},
    {"ocr_cancel", "text recognition", main, false, main_window_only},
    {"ocr_release", "text recognition", worker, false, main_window_only},
};

const CommandInfo* find_command(std::string_view name) {
    // A linear search that compares each row's name through the projection over the 43 constant
    // rows.
    const auto* it = std::ranges::find(commands, name, &CommandInfo::name);
    return it == std::end(commands) ? nullptr : it;
}

} // namespace

std::span<const CommandInfo> command_table() {
    // The array converts to a span over static storage, so callers may keep it.
    return commands;
}

std::string command_not_found(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

void CommandRouter::install(std::string_view name, Handler handler) {
    // Only names in the table can receive a body; any other name throws logic_error when the
    // command is defined, before any call is made.
    const auto* info = find_command(name);
    if (!info)
        throw std::logic_error("command is not in the table: " + std::string(name));
    // The key is the table's own string_view, which lives as long as the program; a second
    // definition of a name replaces the first body.
    entries_.insert_or_assign(info->name, Entry{info, std::move(handler)});
}

void CommandRouter::dispatch(std::string_view name, json::object args, CommandReply reply,
                             std::string_view window) {
    // A name of the table whose owner has not given it a body is unknown to the channel too.
    const auto it = entries_.find(name);
    // Not-found is answered synchronously, before any thread hop, with the same text whether or
    // not the name is in the table.
    if (it == entries_.end()) {
        reply(std::unexpected(command_not_found(name)));
        return;
    }
    const Entry& entry = it->second;
    // A main-window-only command called from another window is refused, with a text naming the
    // command and the window, before its arguments are decoded.
    if (entry.info->main_window_only && window != app::main_label) {
        reply(std::unexpected(std::string(name) + " not allowed on window " + std::string(window)));
        return;
    }
    // Pool and worker bodies answer from another thread; the page hears it on the main loop.
    auto answer_on_main = [reply](CommandResult answer) {
        // The answer is moved into a shared pointer, so the closure posted to the main loop
        // carries only the pointer and the reply.
        auto result = std::make_shared<CommandResult>(std::move(answer));
        post_to_main([result, reply] { reply(std::move(*result)); });
    };
    switch (entry.info->thread) {
    case CommandThread::main:
        // The body decodes and answers on the calling thread, which is the main loop by dispatch's
        // precondition.
        entry.handler(args, std::move(reply));
        return;
    case CommandThread::worker:
        // The body starts here on the main loop, but its reply goes through post_to_main, which
        // hands the answer to the main loop.
        entry.handler(args, std::move(answer_on_main));
        return;
    case CommandThread::pool:
        // The handler is copied and the arguments moved into the task, since dispatch returns
        // before the pool runs it.
        pool_.submit(
            [handler = entry.handler, args = std::move(args),
             answer_on_main = std::move(answer_on_main)] { handler(args, answer_on_main); });
        return;
    }
}

} // namespace nox
