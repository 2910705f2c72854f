#pragma once

#include "lib/app_identity.hpp"
#include "lib/command_args.hpp"
#include "support/task_pool.hpp"

#include <array>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace nox {

// main: the body runs and answers on the main loop. pool: the body runs on the task pool.
// worker: the body starts on the main loop and hands its reply to the feature's own worker,
// which answers later from its thread.
enum class CommandThread { main, pool, worker };

struct CommandInfo {
    std::string_view name;
    std::string_view owner;
    CommandThread thread;
    bool uses_database;
    bool main_window_only = false;
};

// Every command the pages may call, in the order of the command reference.
std::span<const CommandInfo> command_table();

using CommandResult = std::expected<json::value, std::string>;
using CommandReply = std::function<void(CommandResult)>;

// The argument keys of a command with their types, in the order they are read.
template <class... T> struct Params { std::array<std::string_view, sizeof...(T)> keys; };
template <class... T, class... K> Params<T...> params(K... keys) {
    static_assert(sizeof...(T) == sizeof...(K), "one key per argument type");
    return Params<T...>{{std::string_view(keys)...}};
}

std::string command_not_found(std::string_view name);

class CommandRouter {
  public:
    // Pool commands run on `pool`; their replies are handed back to the main loop.
    explicit CommandRouter(TaskPool& pool) : pool_(pool) {}

    // Gives a command of the table its body. The arguments are decoded in key order before
    // the body runs; the first argument error answers the call and the body does not run.
    template <class... T, class F> void define(std::string_view name, Params<T...> p, F body) {
        install(name,
                [name, p, body = std::move(body)](const json::object& args, CommandReply reply) {
                    auto decoded = decode_args(name, args, p, std::index_sequence_for<T...>{});
                    if (!decoded)
                        reply(std::unexpected(std::move(decoded.error())));
                    else
                        reply(std::apply(body, std::move(*decoded)));
                });
    }

    // A command that answers later: the body gets the decoded arguments and the reply, and
    // calls it once. Main-loop commands call it on the main loop (after timers, for example);
    // worker commands may call it from their worker's thread.
    template <class... T, class F>
    void define_deferred(std::string_view name, Params<T...> p, F body) {
        install(
            name, [name, p, body = std::move(body)](const json::object& args, CommandReply reply) {
                auto decoded = decode_args(name, args, p, std::index_sequence_for<T...>{});
                if (!decoded) {
                    reply(std::unexpected(std::move(decoded.error())));
                    return;
                }
                std::apply([&](auto&&... values) { body(std::move(values)..., std::move(reply)); },
                           std::move(*decoded));
            });
    }

    // Answers through `reply` on the main loop's thread: at once for main-loop commands,
    // later for pool and worker commands. `window` is the label of the calling window.
    // Must be called on the main loop's thread.
    void dispatch(std::string_view name, json::object args, CommandReply reply,
                  std::string_view window = app::main_label);

  private:
    using Handler = std::function<void(const json::object&, CommandReply)>;
    struct Entry {
        const CommandInfo* info;
        Handler handler;
    };

    void install(std::string_view name, Handler handler);

    template <class... T, std::size_t... I>
    static std::expected<std::tuple<T...>, std::string>
    decode_args([[maybe_unused]] std::string_view name, [[maybe_unused]] const json::object& args,
                [[maybe_unused]] const Params<T...>& p, std::index_sequence<I...>) {
        std::tuple<std::optional<T>...> decoded;
        std::string error;
        const bool ok = (read_one<T>(name, args, p.keys[I], std::get<I>(decoded), error) && ...);
        if (!ok)
            return std::unexpected(std::move(error));
        return std::tuple<T...>(std::move(*std::get<I>(decoded))...);
    }

    template <class T>
    static bool read_one(std::string_view name, const json::object& args, std::string_view key,
                         std::optional<T>& out, std::string& error) {
        auto value = ArgReader<T>::read(name, args, key);
        if (!value) {
            error = std::move(value.error());
            return false;
        }
        out.emplace(std::move(*value));
        return true;
    }

    TaskPool& pool_;
    std::unordered_map<std::string_view, Entry> entries_;
};

} // namespace nox
