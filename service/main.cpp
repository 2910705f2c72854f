// nox-service: the account and knowledge service.
//
//   nox-service serve [--listen ADDR:PORT] [--data FILE] [options]
//   nox-service import FOLDER --data FILE
//   nox-service user add EMAIL --role ROLE [--data FILE]
//   nox-service operations --data FILE [--maps FILE] --out FILE

#include "accounts/accounts.hpp"
#include "accounts/guide_desk.hpp"
#include "data/community_import.hpp"
#include "data/map_briefings.hpp"
#include "data/operations_file.hpp"
#include "data/sample_world.hpp"
#include "http/server.hpp"
#include "platform/known_folders.hpp"
#include "routes.hpp"
#include "squads/squad_routes.hpp"
#include "store/postgres_connection.hpp"
#include "store/store.hpp"
#include "sync/cloud_sync.hpp"

#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace nox::service;

// Printed on standard error for an unknown command, a refused option or a command that lacks its
// required arguments; every one of those paths exits with 2.
constexpr const char* usage = R"(usage:
  nox-service serve [--listen ADDR:PORT] [--data FILE|postgresql://...] [--public-url URL]
                    [--allow-origin ORIGIN]... [--threads N] [--hashing-threads N]
                    [--rate-limit PER_SECOND] [--request-timeout MS]
                    [--access-log FILE|-|off] [--url-file FILE]
  nox-service import FOLDER --data FILE|postgresql://...
  nox-service user add EMAIL --role member|editor|admin [--data FILE|postgresql://...]
      (a missing account is created with the password read from standard input)
  nox-service operations --data FILE [--maps WORLD_LAYERS_FILE] --out FILE
      (writes the interface's operations file: items, presets and the patches between the
       data revisions the data file has served; with --maps, the maps' briefing facts)
environment: NOX_SERVICE_LISTEN, NOX_SERVICE_DATA, NOX_SERVICE_PUBLIC_URL, NOX_SERVICE_ORIGINS (space separated)
)";

// Sign-ins and sign-ups waiting for or running on the hashing threads; more are answered 503.
constexpr std::size_t hashing_queue_limit = 64;
// How often an instance looks whether the stored world changed.
constexpr auto world_generation_interval = std::chrono::seconds(5);

// parse puts these in only when the origin list is still empty, so naming even one origin, in the
// environment or by flag, drops all of them.
const std::vector<std::string> default_origins{"app://localhost", "http://localhost:5173",
                                               "http://127.0.0.1:5173", "http://localhost:4173",
                                               "http://127.0.0.1:4173"};

// parse fills these first from the environment and then from the flags; each command reads only
// the fields it needs and ignores the rest.
struct Options {
    std::string listen = "127.0.0.1:8787";
    std::optional<std::string> data;
    std::optional<std::string> public_url;
    std::vector<std::string> origins;
    unsigned threads = 2;
    unsigned hashing_threads = 2;
    double rate_limit = 0;
    long request_timeout_ms = 15000;
    std::string access_log = "-";
    std::optional<std::string> url_file;
    // The one positional argument: the folder of an import, or the e-mail of "user add", which
    // main shifts into the same slot.
    std::optional<std::string> folder;
    std::string role;
    std::optional<std::string> out;
    std::optional<std::string> maps;
};

// An empty value counts as unset, so NOX_SERVICE_DATA= falls back to the default location instead
// of naming an empty path.
std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? std::optional<std::string>(value) : std::nullopt;
}

// Environment values are read first and flags override them, except origins: --allow-origin
// appends to the list NOX_SERVICE_ORIGINS gave, so "a b" in the variable plus --allow-origin c
// allows a, b and c. `importing` lets one argument without "--" through as the folder; a second
// one, or any such argument in other commands, is refused.
std::expected<Options, std::string> parse(int argc, char** argv, bool importing) {
    Options options;
    if (auto value = env("NOX_SERVICE_LISTEN"))
        options.listen = *value;
    options.data = env("NOX_SERVICE_DATA");
    options.public_url = env("NOX_SERVICE_PUBLIC_URL");
    if (auto value = env("NOX_SERVICE_ORIGINS")) {
        std::istringstream words(*value);
        for (std::string origin; words >> origin;)
            options.origins.push_back(origin);
    }
    // Starts after the command word in argv[1]; every flag takes the next argument as its value,
    // so a flag given as the last argument is refused rather than read past argv.
    for (int i = 2; i < argc; ++i) {
        const std::string_view flag = argv[i];
        if (!flag.starts_with("--")) {
            if (!importing || options.folder)
                return std::unexpected(fmt::format("unexpected argument {}", flag));
            options.folder = std::string(flag);
            continue;
        }
        if (i + 1 >= argc)
            return std::unexpected(fmt::format("{} needs a value", flag));
        const std::string value = argv[++i];
        // Only the numeric conversions throw here, and any exception becomes "needs a number".
        // Counts are clamped rather than refused: --threads 0 gives 1 and --threads 100 gives 64,
        // a negative rate limit becomes 0 and a timeout under 100 ms becomes 100.
        try {
            if (flag == "--listen")
                options.listen = value;
            else if (flag == "--data")
                options.data = value;
            else if (flag == "--public-url")
                options.public_url = value;
            else if (flag == "--allow-origin")
                options.origins.push_back(value);
            else if (flag == "--threads")
                options.threads = static_cast<unsigned>(std::clamp(std::stoi(value), 1, 64));
            else if (flag == "--hashing-threads")
                options.hashing_threads =
                    static_cast<unsigned>(std::clamp(std::stoi(value), 1, 64));
            else if (flag == "--rate-limit")
                options.rate_limit = std::max(0.0, std::stod(value));
            else if (flag == "--request-timeout")
                options.request_timeout_ms = std::max(100L, std::stol(value));
            else if (flag == "--access-log")
                options.access_log = value;
            else if (flag == "--url-file")
                options.url_file = value;
            else if (flag == "--role")
                options.role = value;
            else if (flag == "--out")
                options.out = value;
            else if (flag == "--maps")
                options.maps = value;
            else
                return std::unexpected(fmt::format("unknown option {}", flag));
        } catch (const std::exception&) {
            return std::unexpected(fmt::format("{} needs a number", flag));
        }
    }
    if (options.origins.empty())
        options.origins = default_origins;
    return options;
}

// The data file, or the address of a PostgreSQL database.
std::expected<std::string, std::string> data_location(const Options& options) {
    // An explicit --data or NOX_SERVICE_DATA wins; otherwise the file is world.db in a nox-service
    // folder under the platform's roaming data folder, and a failure to find that folder is the
    // error returned.
    if (options.data)
        return *options.data;
    auto folder = nox::platform::roaming_data_folder();
    if (!folder)
        return std::unexpected(folder.error());
    return (*folder / "nox-service" / "world.db").string();
}

// The location as it may appear in the service's output: a database address without its
// user, password and options.
std::string shown_location(const std::string& location) {
    if (!is_postgres_address(location))
        return location;
    const auto scheme_end = location.find("://") + 3;
    auto rest = std::string_view(location).substr(scheme_end);
    rest = rest.substr(0, rest.find('?'));
    const auto slash = rest.find('/');
    // The search is limited to the part before the path, so an '@' in the database name is kept
    // while one inside the password is skipped past.
    const auto at = rest.substr(0, slash).rfind('@');
    if (at != std::string_view::npos)
        rest.remove_prefix(at + 1);
    return location.substr(0, scheme_end) + std::string(rest);
}

// What one instance keeps its data in: one SQLite file, or a PostgreSQL database shared with
// other instances (one pool of connections for all its stores).
struct Storage {
    // Each member stays null unless open_storage was asked for it through Needs: serve asks for
    // all of them, import only for the world and add_user only for the accounts.
    std::unique_ptr<Store> world;
    std::unique_ptr<AccountStore> accounts;
    std::unique_ptr<GuideStore> guides;
    std::unique_ptr<SyncStore> sync;
    std::unique_ptr<RoomStore> rooms;
    std::unique_ptr<RoomRelay> room_relay; // none where one instance serves every room
};

// Bit flags, one per store: all is 31, the sum of the five bits, so has(Needs::all, x) holds for
// each part.
enum class Needs { world = 1, accounts = 2, guides = 4, sync = 8, rooms = 16, all = 31 };
bool has(Needs needs, Needs part) {
    return (static_cast<int>(needs) & static_cast<int>(part)) != 0;
}

// Opens each store named in `needs` from one location; `connections` sizes the PostgreSQL pool and
// plays no part for a SQLite file.
std::expected<Storage, std::string> open_storage(const std::string& location, Needs needs,
                                                 std::size_t connections) {
    Storage storage;
    std::string failure;
    // `opened` is an expected holding the store: on success it is moved into the Storage field, on
    // error its message becomes the failure. Once a failure is set, later results are ignored, so
    // the first error is the one returned.
    auto take = [&failure](auto opened, auto& into) {
        if (!failure.empty())
            return;
        if (opened)
            into = std::move(*opened);
        else
            failure = opened.error();
    };
    // Every PostgreSQL store shares one pool; the room relay is opened only on this path, from
    // both the address and the pool, so a SQLite file leaves room_relay null.
    if (is_postgres_address(location)) {
        auto pool = PgPool::open(location, connections);
        if (!pool)
            return std::unexpected(pool.error());
        if (has(needs, Needs::world))
            take(open_postgres_store(*pool), storage.world);
        if (has(needs, Needs::accounts))
            take(open_postgres_account_store(*pool), storage.accounts);
        if (has(needs, Needs::guides))
            take(open_postgres_guide_store(*pool), storage.guides);
        if (has(needs, Needs::sync))
            take(open_postgres_sync_store(*pool), storage.sync);
        if (has(needs, Needs::rooms)) {
            take(open_postgres_room_store(*pool), storage.rooms);
            take(open_postgres_room_relay(location, *pool), storage.room_relay);
        }
    } else {
        // Each SQLite store opens the same file by its path, with no pool and no relay.
        if (has(needs, Needs::world))
            take(open_sqlite_store(location), storage.world);
        if (has(needs, Needs::accounts))
            take(open_sqlite_account_store(location), storage.accounts);
        if (has(needs, Needs::guides))
            take(open_sqlite_guide_store(location), storage.guides);
        if (has(needs, Needs::sync))
            take(open_sqlite_sync_store(location), storage.sync);
        if (has(needs, Needs::rooms))
            take(open_sqlite_room_store(location), storage.rooms);
    }
    if (!failure.empty())
        return std::unexpected(failure);
    return storage;
}

// Seconds since the Unix epoch; passed as the clock to the account, guide, sync and room services
// and to the public routes.
std::int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The stored world; an empty store gets the sample world, anchored at the current hour, with its
// earlier revisions. The world served is recorded as the newest revision where revisions are kept.
std::expected<World, std::string> load_or_create(Store& store, WorldRevisionLog* revisions) {
    // A failed read is an error; a read that finds no world (an empty optional) takes the sample
    // path below.
    auto stored = store.load_world();
    if (!stored)
        return std::unexpected(stored.error());
    World world;
    if (*stored) {
        world = std::move(**stored);
    } else {
        // Rounds down to the whole hour: a clock of 7250 s gives an anchor of 7200, so sample
        // worlds made within the same hour share their anchor.
        const std::int64_t anchor = unix_now() / 3600 * 3600;
        world = generate_sample_world(anchor);
        if (auto saved = store.replace_world(world); !saved)
            return std::unexpected(saved.error());
        // Without a revision log the loop runs over an empty list; with one, each earlier sample
        // world is recorded at its own generated_at, before the current world is recorded below at
        // the present time.
        for (const auto& earlier : revisions ? sample_world_history(anchor) : std::vector<World>{})
            if (auto recorded = revisions->record(earlier, earlier.info.generated_at); !recorded)
                return std::unexpected(recorded.error());
    }
    if (!revisions)
        return world;
    // Reached on every call, so even a world that was already stored is recorded again and becomes
    // the newest revision at each start or operations run.
    if (auto recorded = revisions->record(world, unix_now()); !recorded)
        return std::unexpected(recorded.error());
    return world;
}

// Every connection holds a descriptor: the soft limit (often 1024) would end accepting long
// before the machine's limit.
void raise_descriptor_limit() {
    // A failing getrlimit or setrlimit is ignored, and the service goes on with the soft limit it
    // had.
    rlimit limit{};
    // Raises only when the soft limit is below the hard limit, and only up to it.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Start order: storage, the world, the services built on the stores, the routes, the bound port
// and only then the knowledge, which needs the public address; the main thread then waits on
// signals and the reload timer until stopped. A malformed --listen exits with 2, any other failure
// before serving with 1.
int serve(const Options& options) {
    raise_descriptor_limit();
    // A log reader that went away must not end the service; the write reports it instead.
    std::signal(SIGPIPE, SIG_IGN);
    // Split at the last colon, so an address that itself holds colons keeps them and only the text
    // after the final colon is read as the port.
    const auto colon = options.listen.rfind(':');
    if (colon == std::string::npos) {
        fmt::print(stderr, "--listen takes ADDR:PORT\n");
        return 2;
    }
    ServerConfig config;
    config.address = options.listen.substr(0, colon);
    try {
        config.port = static_cast<unsigned short>(std::stoul(options.listen.substr(colon + 1)));
    } catch (const std::exception&) {
        fmt::print(stderr, "--listen takes ADDR:PORT\n");
        return 2;
    }
    config.threads = options.threads;
    config.limits.requests_per_second = options.rate_limit;
    config.limits.request_timeout = std::chrono::milliseconds(options.request_timeout_ms);
    config.allowed_origins = options.origins;

    const auto location = data_location(options);
    if (!location) {
        fmt::print(stderr, "nox-service: {}\n", location.error());
        return 1;
    }
    // Each I/O and hashing thread may hold a connection at once, and the reloads one more.
    auto storage =
        open_storage(*location, Needs::all, options.threads + options.hashing_threads + 1);
    // With the default two I/O and two hashing threads the pool is asked for 2 + 2 + 1 = 5
    // connections; a SQLite file ignores the count.
    if (!storage) {
        fmt::print(stderr, "nox-service: {}\n", storage.error());
        return 1;
    }
    // The data revisions are kept in a SQLite data file; a PostgreSQL world keeps none.
    std::unique_ptr<WorldRevisionLog> revisions;
    if (!is_postgres_address(*location)) {
        auto opened = open_world_revision_log(*location);
        if (!opened) {
            fmt::print(stderr, "nox-service: {}\n", opened.error());
            return 1;
        }
        revisions = std::move(*opened);
    }
    auto& store = storage->world;
    // Read before load_or_create because it becomes loaded_generation below; the timer reloads
    // whenever the stored generation differs from it, so it has to describe the world actually
    // loaded.
    auto generation = store->world_generation();
    auto world = load_or_create(*store, revisions.get());
    if (world && generation && *generation == 0)
        generation = store->world_generation(); // the sample world just stored
    // A failed read of either the world or the generation ends the start; when both failed, the
    // world's error is the one printed.
    if (!world || !generation) {
        fmt::print(stderr, "nox-service: {}\n", world ? generation.error() : world.error());
        return 1;
    }
    // Sign-ins and sign-ups run on these threads; finish is called only at the very end, after the
    // server has stopped.
    HashingPool hashing(options.hashing_threads, hashing_queue_limit);
    Accounts accounts(*storage->accounts, {}, unix_now);
    GuideDesk guide_desk(*storage->guides, unix_now);
    CloudSync cloud_sync(*storage->sync, unix_now);
    // The guide desk is given the loaded world before any route is added; a refusal ends the start
    // with 1.
    if (auto adopted = guide_desk.adopt(*world); !adopted) {
        fmt::print(stderr, "nox-service: {}\n", adopted.error());
        return 1;
    }

    // Outlives the server: its sockets' listeners reach the rooms until the last one closed.
    SquadRooms squad_rooms(*storage->rooms, {}, unix_now, storage->room_relay.get());

    // log_file is what the AccessLog writes to: standard output for "-", null for "off", otherwise
    // a file opened for appending and closed by owned_log when serve returns. owned_log is
    // declared before the server, so it is destroyed after it.
    std::FILE* log_file = nullptr;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> owned_log(nullptr, &std::fclose);
    if (options.access_log == "-") {
        log_file = stdout;
    } else if (options.access_log != "off") {
        owned_log.reset(std::fopen(options.access_log.c_str(), "a"));
        if (!owned_log) {
            fmt::print(stderr, "nox-service: cannot open the access log {}\n", options.access_log);
            return 1;
        }
        log_file = owned_log.get();
    }
    AccessLog log(log_file);

    // The public address is known once the port is bound; the knowledge needs it for picture links.
    KnowledgeHolder holder(nullptr);
    Router router;
    add_public_routes(router, holder, unix_now);
    add_account_routes(router, accounts, hashing);
    add_guide_administration_routes(router, guide_desk);
    add_sync_routes(router, cloud_sync);
    add_squad_routes(router, squad_rooms);
    Server server(config, router, log, account_authenticator(accounts));
    if (auto started = server.listen(); !started) {
        fmt::print(stderr, "nox-service: {}\n", started.error());
        return 1;
    }
    const std::string url =
        options.public_url.value_or(fmt::format("http://{}:{}", config.address, server.port()));
    // The world is moved into the KnowledgeBase here; from now on it is reached only through the
    // holder.
    holder.set(std::make_shared<KnowledgeBase>(std::move(*world), url));
    // run returns, since the main thread goes on below to wait for signals and run the reload
    // timer.
    server.run();

    // Signals and reloads are waited for on the main thread: SIGHUP reloads at once, the others
    // stop the server. Every few seconds the store's world generation is looked at, so that an
    // import into the storage (through this instance's data or another's) reaches every instance.
    boost::asio::io_context signal_context;
    // The generation of the world the holder serves; reload compares against it and advances it
    // only after a successful reload.
    std::int64_t loaded_generation = *generation;
    // `asked` is true for SIGHUP, which reloads even when the generation is unchanged; a timer
    // tick reloads only when the generation moved or could not be read. A failed read, or a store
    // holding no world, keeps the current knowledge and logs the failure, so an unreadable
    // generation is logged on every tick.
    auto reload = [&](bool asked) {
        auto now_generation = store->world_generation();
        if (!asked && now_generation && *now_generation == loaded_generation)
            return;
        if (auto reloaded = store->load_world(); reloaded && *reloaded && now_generation) {
            holder.set(std::make_shared<KnowledgeBase>(std::move(**reloaded), url));
            loaded_generation = *now_generation;
            fmt::print(stderr, "nox-service: data reloaded\n");
        } else {
            fmt::print(stderr, "nox-service: reload failed, keeping the data served\n");
        }
    };
    boost::asio::signal_set signals(signal_context, SIGINT, SIGTERM, SIGHUP);
    // The handler re-arms itself through the std::function it is stored in. SIGINT, SIGTERM or a
    // wait error stop signal_context, and with it the timer's waits, since both run on that
    // context.
    std::function<void(const boost::system::error_code&, int)> on_signal =
        [&](const boost::system::error_code& error, int signal) {
            if (error || signal != SIGHUP)
                return signal_context.stop();
            reload(true);
            signals.async_wait(on_signal);
        };
    signals.async_wait(on_signal);
    boost::asio::steady_timer generation_timer(signal_context);
    // Re-armed after each tick, so the generation is checked every five seconds; an error, as when
    // the wait is cancelled, ends the chain.
    std::function<void(const boost::system::error_code&)> on_timer =
        [&](const boost::system::error_code& error) {
            if (error)
                return;
            reload(false);
            generation_timer.expires_after(world_generation_interval);
            generation_timer.async_wait(on_timer);
        };
    generation_timer.expires_after(world_generation_interval);
    generation_timer.async_wait(on_timer);

    // The holder is set by now, so the source printed is that of the world just loaded.
    fmt::print(stderr, "nox-service: serving {} from {} at {}\n", holder.get()->world().info.source,
               shown_location(*location), url);
    if (options.url_file) {
        // Written to a .tmp file and renamed over the target, so a reader of the url file finds
        // either no file or the whole line.
        const auto temporary = *options.url_file + ".tmp";
        std::ofstream(temporary) << url << "\n";
        std::filesystem::rename(temporary, *options.url_file);
    }
    // Blocks until a stop signal; then the server stops before the hashing pool finishes, the
    // reverse of the order they started in.
    signal_context.run();
    server.stop();
    hashing.finish();
    fmt::print(stderr, "nox-service: stopped\n");
    return 0;
}

// Needs the folder and an explicit --data, with no fallback to the default location. The folder is
// read and checked before the storage is opened, so a refused import leaves the store untouched.
int import(const Options& options) {
    if (!options.folder || !options.data) {
        fmt::print(stderr, "{}", usage);
        return 2;
    }
    auto world = import_community_folder(*options.folder);
    if (!world) {
        fmt::print(stderr, "nox-service: import refused, nothing changed: {}\n", world.error());
        return 1;
    }
    auto storage = open_storage(*options.data, Needs::world, 1);
    if (!storage) {
        fmt::print(stderr, "nox-service: {}\n", storage.error());
        return 1;
    }
    auto& store = storage->world;
    // The world about to be replaced is read first: it is the patch base recorded below and the
    // source passed to keep_market_history.
    auto before = store->load_world();
    if (!before) {
        fmt::print(stderr, "nox-service: import failed, nothing changed: {}\n", before.error());
        return 1;
    }
    // A revision not recorded only leaves a patch out of the operations file: the import goes on.
    // A PostgreSQL world keeps no revisions.
    std::unique_ptr<WorldRevisionLog> revisions;
    if (!is_postgres_address(*options.data)) {
        if (auto opened = open_world_revision_log(*options.data))
            revisions = std::move(*opened);
        else
            fmt::print(stderr, "nox-service: the data revisions are not recorded: {}\n",
                       opened.error());
    }
    // Does nothing without a revision log; a failed record only prints a warning and never stops
    // the import.
    const auto record = [&](const World& served) {
        if (!revisions)
            return;
        if (auto recorded = revisions->record(served, unix_now()); !recorded)
            fmt::print(stderr, "nox-service: the data revision was not recorded: {}\n",
                       recorded.error());
    };
    if (*before) {
        // The world replaced is the base of the import's patch, even if no start recorded it.
        record(**before);
        keep_market_history(**before, *world);
    }
    // Only a failed save ends the import with 1; recording the new world afterwards can at most
    // print a warning.
    if (auto saved = store->replace_world(*world); !saved) {
        fmt::print(stderr, "nox-service: import failed, nothing changed: {}\n", saved.error());
        return 1;
    }
    record(*world);
    fmt::print(stderr,
               "nox-service: imported {} quests, {} items, {} traders, {} maps ({} seasons kept) "
               "into {}\n",
               world->quests.size(), world->items.size(), world->traders.size(), world->maps.size(),
               world->seasons.size(), shown_location(*options.data));
    return 0;
}

// Writes the operations file from the data file's world and revisions.
int write_operations(const Options& options) {
    // The output path is required; the data may come from the default location but has to be a
    // SQLite file, and a PostgreSQL address is refused with 1.
    if (!options.out) {
        fmt::print(stderr, "{}", usage);
        return 2;
    }
    const auto file = data_location(options);
    if (!file || is_postgres_address(*file)) {
        fmt::print(stderr, "nox-service: {}\n",
                   file ? "the operations file is written from a SQLite data file" : file.error());
        return 1;
    }
    auto store = open_sqlite_store(*file);
    // Errors are chained: a store that cannot open turns into the revisions error, so one check
    // reports whichever step failed first; the history below follows the same pattern.
    auto revisions = store ? open_world_revision_log(*file) : std::unexpected(store.error());
    if (!revisions) {
        fmt::print(stderr, "nox-service: {}\n", revisions.error());
        return 1;
    }
    // The same call as at start: an empty data file gets the sample world and its earlier
    // revisions, and the world is recorded as the newest revision before the history is read.
    auto world = load_or_create(**store, revisions->get());
    auto history = world ? (*revisions)->revisions() : std::unexpected(world.error());
    if (!history) {
        fmt::print(stderr, "nox-service: {}\n", history.error());
        return 1;
    }
    boost::json::array maps;
    if (options.maps) {
        // The whole file is read in binary; the stream state after reading decides between "cannot
        // be read" and the briefing parser's own error.
        std::ifstream input(*options.maps, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(input), {}};
        auto read = input ? briefing_maps(text) : std::unexpected("cannot be read");
        if (!read) {
            fmt::print(stderr, "nox-service: {}: {}\n", *options.maps, read.error());
            return 1;
        }
        maps = std::move(*read);
    }
    // maps stays an empty array without --maps, so the maps count printed below is then 0.
    const auto document = operations_file(*world, *history, unix_now(), std::move(maps));
    // Written to FILE.tmp, flushed and checked, then renamed over the output, so a failed write
    // never replaces an earlier operations file.
    const auto temporary = *options.out + ".tmp";
    {
        std::ofstream output(temporary, std::ios::binary | std::ios::trunc);
        output << boost::json::serialize(document) << "\n";
        if (!output.flush()) {
            fmt::print(stderr, "nox-service: cannot write {}\n", temporary);
            return 1;
        }
    }
    std::error_code renamed;
    std::filesystem::rename(temporary, *options.out, renamed);
    if (renamed) {
        fmt::print(stderr, "nox-service: cannot write {}: {}\n", *options.out, renamed.message());
        return 1;
    }
    // The counts are read back from the document that was written, so they describe what the file
    // holds.
    fmt::print(stderr, "nox-service: wrote {} ({} items, {} patches of {} revisions, {} maps)\n",
               *options.out, document.at("items").as_array().size(),
               document.at("patches").as_array().size(), history->size(),
               document.at("maps").as_array().size());
    return 0;
}

// Gives an account a role; the first editor is made this way.
int add_user(const Options& options) {
    // options.folder holds the e-mail here because main shifts "user add" into the positional
    // slot; the role is passed to set_role as given.
    if (!options.folder || options.role.empty()) {
        fmt::print(stderr, "{}", usage);
        return 2;
    }
    const auto location = data_location(options);
    if (!location) {
        fmt::print(stderr, "nox-service: {}\n", location.error());
        return 1;
    }
    auto storage = open_storage(*location, Needs::accounts, 1);
    if (!storage) {
        fmt::print(stderr, "nox-service: {}\n", storage.error());
        return 1;
    }
    std::string password;
    // One line is read from standard input only when it is not a terminal, such as a pipe or a
    // file; at a terminal the password stays empty, since no prompt is shown.
    if (!isatty(STDIN_FILENO))
        std::getline(std::cin, password);
    Accounts accounts(*storage->accounts, {}, unix_now);
    if (auto done = accounts.set_role(*options.folder, options.role, password); !done) {
        fmt::print(stderr, "nox-service: {}\n", done.error());
        return 1;
    }
    fmt::print(stderr, "nox-service: {} has the role {}\n", *options.folder, options.role);
    return 0;
}

} // namespace

// Exit codes are 2 for usage errors, 1 for failures and 0 on success. For "nox-service user add
// EMAIL --role editor", dropping argv[0] leaves argv[1] as "add" and argv[2] as EMAIL, where
// parse, which starts at index 2, reads it first.
int main(int argc, char** argv) {
    // Captured before the shift, so command stays "user" for "user add"; the shift only changes
    // what parse reads.
    std::string_view command = argc > 1 ? argv[1] : "";
    // "user add EMAIL": the e-mail takes the place an import's folder has.
    const bool adding_user = command == "user" && argc > 2 && std::string_view(argv[2]) == "add";
    if (adding_user) {
        --argc;
        ++argv;
    }
    if (command != "serve" && command != "import" && command != "operations" && !adding_user) {
        fmt::print(stderr, "{}", usage);
        return 2;
    }
    // Import and "user add" are the commands that accept one positional argument.
    auto options = parse(argc, argv, command == "import" || adding_user);
    if (!options) {
        fmt::print(stderr, "nox-service: {}\n{}", options.error(), usage);
        return 2;
    }
    if (adding_user)
        return add_user(*options);
    if (command == "operations")
        return write_operations(*options);
    return command == "import" ? import(*options) : serve(*options);
}
