/*
 * Runs squad rooms: create stores a room with only a hash of its join token, and join checks the
 * code, name and token, loads the room from the store into an in-memory table, adds the member and
 * returns callbacks that route that connection's messages to receive and its close to leave.
 * receive rate-limits, parses and rebuilds each message from allowed fields only, then sends it to
 * the room's local members and publishes it through the relay. Events from other instances keep
 * each room's list of remote members, their shared progress and the host's routes. A sweeper
 * thread ends expired rooms, drops instances that fell silent and tidies the store. Where both
 * locks are held, the table's mutex_ is taken before a room's mutex.
 */
#include "squads/squad_rooms.hpp"

#include "accounts/credentials.hpp"
#include "support/ascii.hpp"
#include "support/utf8.hpp"

#include <algorithm>
#include <array>
#include <boost/json.hpp>
#include <cmath>
#include <sodium.h>
#include <vector>

namespace nox::service {

namespace json = boost::json;

namespace {

// Letters and digits that cannot be mistaken for one another when read aloud or typed.
constexpr std::string_view lobby_alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
// With 32 symbols and six places there are 32^6 = 1,073,741,824 codes.
constexpr std::size_t lobby_length = 6;
// Upper bounds for incoming messages: name characters, route points, needed items, quest entries
// and label characters.
constexpr std::size_t name_scalars = 32;
constexpr std::size_t route_points = 40;
constexpr std::size_t shared_needs = 120;
constexpr std::size_t shared_quests = 4000;
constexpr std::size_t text_scalars = 200;
// Instances tell each other their members of a room this often; members of an instance silent
// for longer than `remote_silence_seconds` (it stopped without saying so) leave the room.
constexpr std::int64_t remote_refresh_seconds = 20;
// Sixty seconds, three refresh periods, so one or two lost refreshes do not drop an instance's
// members. Refreshes go out only during a sweep, so the real period is the first sweep at least 20
// seconds after the last one.
constexpr std::int64_t remote_silence_seconds = 3 * remote_refresh_seconds;

// Only ASCII whitespace is stripped from either end; the result is a copy, so it may outlive
// `text`.
std::string trimmed(std::string_view text) {
    while (!text.empty() && is_ascii_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_ascii_space(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é" (C3 A9) counts as one
// character and "Al" as two.
std::size_t scalar_count(std::string_view text) {
    return static_cast<std::size_t>(std::ranges::count_if(
        text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A name shown to the others: trimmed, well-formed, 1..32 characters, no control characters.
std::optional<std::string> member_name(std::string_view text, std::size_t min_scalars) {
    // Trimming comes before counting, so "  Al  " has two characters and passes a minimum of 2.
    auto name = trimmed(text);
    const auto count = scalar_count(name);
    // Bytes below 0x20 are refused; every byte of a multi-byte UTF-8 character is at least 0x80,
    // so accented and other non-ASCII letters pass.
    if (!is_valid_utf8(name) || count < min_scalars || count > name_scalars ||
        std::ranges::any_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return std::nullopt;
    return name;
}

// randombytes_uniform returns an unbiased index below 32, so each symbol is equally likely at each
// of the six places.
std::string new_lobby_id() {
    std::string id(lobby_length, ' ');
    for (auto& c : id)
        c = lobby_alphabet[randombytes_uniform(static_cast<std::uint32_t>(lobby_alphabet.size()))];
    return id;
}

// Only the hash of the token is kept in the store; the offered token is hashed the same way and
// compared.
bool token_matches(const std::string& token, const std::string& stored_hash) {
    const auto hash = sha256_hex(token);
    // sodium_memcmp compares a fixed count of bytes, so the lengths are checked first; its time
    // does not depend on where the hashes differ.
    return hash.size() == stored_hash.size() &&
           sodium_memcmp(hash.data(), stored_hash.data(), hash.size()) == 0;
}

// Views into `message`, which outlives the relayed form built from them.
std::optional<std::string_view> text(const json::object& message, std::string_view name,
                                     std::size_t max_scalars, bool required) {
    const auto* value = message.if_contains(name);
    // A missing optional field reads as an empty text; a missing required field, a non-string, a
    // required text that is blank after trimming, or one over `max_scalars` characters gives
    // nullopt.
    if (!value)
        return required ? std::nullopt : std::optional<std::string_view>(std::string_view());
    if (!value->is_string())
        return std::nullopt;
    // The view points into the parsed message's string, which lives in the receive call's buffer.
    const std::string_view result(value->as_string());
    if ((required && trimmed(result).empty()) || scalar_count(result) > max_scalars)
        return std::nullopt;
    return result;
}

std::optional<std::string_view> one_of(const json::object& message, std::string_view name,
                                       std::initializer_list<std::string_view> allowed,
                                       std::string_view fallback = {}) {
    const auto* value = message.if_contains(name);
    // With a fallback, a missing field takes it: a ping without "source" becomes "manual". A value
    // outside `allowed`, such as "auto", or a non-string gives nullopt.
    if (!value && !fallback.empty())
        return fallback;
    if (!value || !value->is_string())
        return std::nullopt;
    for (const auto option : allowed)
        if (value->as_string() == option)
            return option;
    return std::nullopt;
}

// A map position in percent.
std::optional<double> percent(const json::object& message, std::string_view name) {
    const auto* value = message.if_contains(name);
    if (!value || !value->is_number())
        return std::nullopt;
    boost::system::error_code error;
    // Integers and doubles both count; NaN, infinities and anything outside 0 to 100 are refused,
    // so 0 and 100 pass and 100.5 fails.
    const auto number = value->to_number<double>(error);
    if (error || !std::isfinite(number) || number < 0 || number > 100)
        return std::nullopt;
    return number;
}

// Built in the storage of the message they relay.
using Relayed = std::expected<json::object, std::string>;

// The result holds only the fields checked here, so any other keys the client sent are dropped
// before relaying.
Relayed ping_message(const json::object& message) {
    const auto& storage = message.storage();
    auto map = text(message, "map", 100, true);
    auto x = percent(message, "x");
    auto y = percent(message, "y");
    auto type = one_of(message, "ping_type", {"enemy", "move", "loot", "need", "position"});
    auto label = text(message, "label", text_scalars, false);
    auto source = one_of(message, "source", {"manual", "screenshot"}, "manual");
    // One bad or missing field refuses the whole ping with a single error code.
    if (!map || !x || !y || !type || !label || !source)
        return std::unexpected("invalid_ping");
    return json::object({{"type", "ping"},
                         {"map", *map},
                         {"x", *x},
                         {"y", *y},
                         {"ping_type", *type},
                         {"label", *label},
                         {"source", *source}},
                        storage);
}

Relayed route_message(const json::object& message) {
    const auto& storage = message.storage();
    auto map = text(message, "map", 100, true);
    const auto* points = message.if_contains("points");
    // An empty points array passes and relays a route with no points; 41 points or more are
    // refused.
    if (!map || !points || !points->is_array() || points->as_array().size() > route_points)
        return std::unexpected("invalid_route");
    json::array kept(storage);
    for (const auto& point : points->as_array()) {
        if (!point.is_object())
            return std::unexpected("invalid_route");
        auto x = percent(point.as_object(), "x");
        auto y = percent(point.as_object(), "y");
        if (!x || !y)
            return std::unexpected("invalid_route");
        // Each point is rebuilt with only x and y, so any other keys on a point are dropped.
        kept.push_back(json::object({{"x", *x}, {"y", *y}}, storage));
    }
    return json::object(
        {{"type", "route"}, {"map", *map}, {"points", std::move(kept)}, {"source", "manual"}},
        storage);
}

Relayed progress_message(const json::object& message) {
    const auto* quests = message.if_contains("quests");
    // The quests object is relayed as a whole, so each entry is checked first: ids of at most 160
    // bytes and string statuses of at most 32 bytes.
    if (!quests || !quests->is_object() || quests->as_object().size() > shared_quests)
        return std::unexpected("invalid_progress");
    for (const auto& [id, status] : quests->as_object())
        if (id.size() > 160 || !status.is_string() || status.as_string().size() > 32)
            return std::unexpected("invalid_progress");
    return json::object({{"type", "progress"}, {"quests", *quests}, {"source", "manual"}},
                        message.storage());
}

Relayed needs_message(const json::object& message) {
    const auto& storage = message.storage();
    const auto* items = message.if_contains("items");
    if (!items || !items->is_array() || items->as_array().size() > shared_needs)
        return std::unexpected("invalid_needs");
    json::array kept(storage);
    for (const auto& item : items->as_array()) {
        if (!item.is_object())
            return std::unexpected("invalid_needs");
        const auto& need = item.as_object();
        json::object copy(storage);
        // The five text fields are optional: a missing one is relayed as an empty string, so every
        // relayed item has all five keys.
        for (const auto name : {"id", "item_id", "name", "icon_url", "context"}) {
            auto value = text(need, name, 500, false);
            if (!value)
                return std::unexpected("invalid_needs");
            copy[name] = *value;
        }
        // Unlike a ping's source, a need's source has no fallback and must be present.
        auto source = one_of(need, "source", {"quest", "hideout", "bookmark"});
        const auto* quantity = need.if_contains("quantity");
        // The quantity must be a JSON integer from 1 to 999; 2.0 or "2" is refused. The name was
        // filled in by the loop above, so the lookup finds it, and an empty name refuses the item.
        if (!source || !quantity || !quantity->is_int64() || quantity->as_int64() < 1 ||
            quantity->as_int64() > 999 || copy["name"].as_string().empty())
            return std::unexpected("invalid_needs");
        copy["source"] = *source;
        copy["quantity"] = quantity->as_int64();
        kept.push_back(std::move(copy));
    }
    return json::object({{"type", "needs"}, {"items", std::move(kept)}, {"source", "manual"}},
                        storage);
}

Relayed item_message(const json::object& message) {
    // The item name is required and may have up to 120 characters.
    auto name = text(message, "item_name", 120, true);
    auto state = one_of(message, "item_state", {"needed", "found"});
    if (!name || !state)
        return std::unexpected("invalid_item");
    return json::object(
        {{"type", "item"}, {"item_name", *name}, {"item_state", *state}, {"source", "manual"}},
        message.storage());
}

std::string error_message(std::string_view code) {
    // The only reply a sender gets for a refused message; nothing is broadcast.
    return json::serialize(json::object{{"type", "error"}, {"code", code}});
}

} // namespace

// allowance and refilled hold the member's token bucket; progress and needs hold the serialized
// message last relayed for that member.
struct SquadRooms::Member {
    std::string id;
    std::string name;
    bool host = false;
    std::shared_ptr<WebSocketConnection> connection;
    double allowance = 0;
    std::chrono::steady_clock::time_point refilled;
    std::string progress; // the member's last shared progress and needs, for members joining later
    std::string needs;
};

// A member connected to another instance, as that instance last told.
struct SquadRooms::RemoteMember {
    // Filled only from "members" events; progress and needs are kept to replay to members who join
    // here later.
    std::string id;
    std::string name;
    bool host = false;
    std::string progress;
    std::string needs;
};

// stored is const, so join reads its expiry and token hash before taking the room's mutex.
struct SquadRooms::Room {
    explicit Room(StoredRoom stored) : stored(std::move(stored)) {}

    const StoredRoom stored;
    std::mutex mutex; // guards what follows
    std::vector<Member> members;
    std::map<std::string, std::vector<RemoteMember>> remote; // per instance
    std::map<std::string, std::int64_t> heard;               // per instance, when it last told
    std::map<std::string, json::object> routes;              // the host's route per map
    // Set under the room's mutex when the room leaves the table, so a join holding this Room looks
    // the code up again.
    bool ended = false;                                      // no longer in the table: join it anew

    // One buffer for every member.
    void broadcast(const std::shared_ptr<const std::string>& message) {
        for (auto& member : members)
            member.connection->send(message);
    }
    // Serializes once into a shared buffer that every member's send receives.
    void broadcast(std::string message) {
        broadcast(std::make_shared<const std::string>(std::move(message)));
    }

    // Counts local and remote members, so the members_per_room limit holds across all instances.
    std::size_t size() const {
        auto count = members.size();
        for (const auto& [instance, list] : remote)
            count += list.size();
        return count;
    }

    // The host is the first member present who carries the name the room was created with.
    // True when a member here became the host.
    bool appoint_host() {
        // While any member here or on another instance is host, nothing changes. Otherwise only a
        // local member can become host: when "Ann" created the room and leaves, a second local
        // "Ann" takes over, and with no "Ann" present the room has no host.
        if (std::ranges::any_of(members, &Member::host))
            return false;
        for (const auto& [instance, list] : remote)
            if (std::ranges::any_of(list, &RemoteMember::host))
                return false;
        auto host = std::ranges::find(members, stored.host_name, &Member::name);
        if (host == members.end())
            return false;
        host->host = true;
        return true;
    }

    // Lists local members, then each instance's remote members, with one route per map in map-name
    // order.
    std::string presence() const {
        json::array list;
        for (const auto& member : members)
            list.push_back(
                json::object{{"id", member.id}, {"name", member.name}, {"host", member.host}});
        for (const auto& [instance, others] : remote)
            for (const auto& member : others)
                list.push_back(
                    json::object{{"id", member.id}, {"name", member.name}, {"host", member.host}});
        json::array route;
        for (const auto& [map, message] : routes)
            route.push_back(message);
        return json::serialize(json::object{
            {"type", "presence"}, {"members", std::move(list)}, {"route", std::move(route)}});
    }
};

SquadRooms::SquadRooms(RoomStore& store, SquadLimits limits, std::function<std::int64_t()> now,
                       RoomRelay* relay)
    : store_(store), limits_(limits), now_(std::move(now)), relay_(relay), sweeper_([this] {
          // Waits one sweep_interval at a time; wait_for returns true once stopping_ is set, which
          // ends the loop.
          std::unique_lock lock(sweep_mutex_);
          while (
              !sweep_wakeup_.wait_for(lock, limits_.sweep_interval, [this] { return stopping_; })) {
              // The lock is released during the sweep so the destructor can set stopping_ without
              // waiting for it.
              lock.unlock();
              sweep();
              lock.lock();
          }
      }) {
    if (relay_)
        relay_->start([this](const std::string& event) {
            if (event.empty())
                catch_up();
            else
                relayed(event);
        });
}

SquadRooms::~SquadRooms() {
    // The relay stops first, so no event touches the rooms while the sweeper is joined and the
    // members are cleared.
    if (relay_)
        relay_->stop();
    {
        // stopping_ is set under sweep_mutex_ so the sweeper cannot check it and then start a full
        // wait without seeing the change.
        std::lock_guard lock(sweep_mutex_);
        stopping_ = true;
    }
    sweep_wakeup_.notify_all();
    sweeper_.join();
    // A member holds its connection, whose listener holds the room: a connection the stopped
    // server never finished would keep both alive, with its socket open.
    for (auto& [lobby, room] : rooms_) {
        std::lock_guard lock(room->mutex);
        room->members.clear();
    }
}

std::expected<CreatedRoom, HttpError> SquadRooms::create(const std::string& host_name) {
    // A creator's name needs at least two characters; joining members need one.
    auto name = member_name(host_name, 2);
    if (!name)
        return std::unexpected(HttpError{422, "host_name must have 2 to 32 characters"});
    const auto now = now_();
    // lobby_id is filled in by each draw below; the plain join token goes only to the creator, and
    // the store gets its hash.
    CreatedRoom created{{}, new_session_token(), *name, now + limits_.lifetime_seconds};
    // Codes are few enough to meet a live room now and then; another draw settles it.
    for (int attempt = 0; attempt < 16; ++attempt) {
        created.lobby_id = new_lobby_id();
        auto inserted = store_.insert(
            {created.lobby_id, *name, sha256_hex(created.join_token), now, created.expires_at});
        // A store error ends at once with 500; false means the code belongs to a live room, so
        // another is drawn, and sixteen such draws end with 503.
        if (!inserted)
            return std::unexpected(HttpError{500, "the room could not be stored"});
        if (*inserted)
            return created;
    }
    return std::unexpected(HttpError{503, "no free room code, try again"});
}

std::expected<std::shared_ptr<SquadRooms::Room>, HttpError>
SquadRooms::live_room(const std::string& lobby_id) {
    const auto now = now_();
    {
        // A room already in the table is returned without asking the store; join checks its expiry
        // itself.
        std::lock_guard lock(mutex_);
        if (auto found = rooms_.find(lobby_id); found != rooms_.end())
            return found->second;
    }
    // The store is asked outside the table's lock: it may be another machine away.
    auto stored = store_.find(lobby_id, now);
    if (!stored)
        return std::unexpected(HttpError{500, "the room could not be read"});
    if (!*stored)
        return std::unexpected(HttpError{404, "no such room"});
    std::lock_guard lock(mutex_);
    // Another thread may have loaded the same room while the store was asked; try_emplace keeps
    // the first Room so all members share one.
    auto [entry, added] = rooms_.try_emplace(lobby_id, nullptr);
    if (added)
        entry->second = std::make_shared<Room>(std::move(**stored));
    return entry->second;
}

std::expected<WebSocketListener, HttpError>
SquadRooms::join(const std::string& lobby_id, const std::string& token, const std::string& name,
                 std::shared_ptr<WebSocketConnection> connection) {
    // Codes are trimmed and upper-cased, so " abc234 " finds ABC234; malformed codes get the same
    // 404 as unknown rooms.
    const auto lobby = ascii_upper(trimmed(lobby_id));
    if (lobby.size() != lobby_length || !std::ranges::all_of(lobby, [](char c) {
            return lobby_alphabet.find(c) != std::string_view::npos;
        }))
        return std::unexpected(HttpError{404, "no such room"});
    auto shown = member_name(name, 1);
    if (!shown)
        return std::unexpected(HttpError{422, "name must have 1 to 32 characters"});
    // Repeats only when the room found was ended between the lookup and taking its lock.
    for (;;) {
        auto room = live_room(lobby);
        if (!room)
            return std::unexpected(room.error());
        auto& live = **room;
        // The sweeper ends expired rooms only at its interval, so expiry is checked here too.
        if (live.stored.expires_at <= now_())
            return std::unexpected(HttpError{404, "no such room"});
        if (!token_matches(token, live.stored.token_hash))
            return std::unexpected(HttpError{401, "join token refused"});
        std::lock_guard lock(live.mutex);
        if (live.ended)
            continue; // emptied or swept meanwhile: look it up again
        if (live.size() >= limits_.members_per_room)
            return std::unexpected(HttpError{409, "the room is full"});
        // The new member's bucket starts full, at message_burst.
        Member member{random_hex(6),
                      *shown,
                      false,
                      connection,
                      limits_.message_burst,
                      std::chrono::steady_clock::now(),
                      {},
                      {}};
        const auto id = member.id;
        live.members.push_back(std::move(member));
        // The new member becomes host only if no one anywhere is host and its name is the
        // creator's name.
        live.appoint_host();
        const bool host = live.members.back().host;
        // The welcome goes to the new member before the presence broadcast, which already lists
        // it.
        connection->send(json::serialize(json::object{{"type", "welcome"},
                                                      {"self_id", id},
                                                      {"lobby_id", lobby},
                                                      {"host", host},
                                                      {"expires_at", live.stored.expires_at}}));
        live.broadcast(live.presence());
        // Replays what members here and elsewhere have shared, so the newcomer sees the same
        // state; its own texts are still empty.
        for (const auto& other : live.members) {
            if (!other.progress.empty())
                connection->send(other.progress);
            if (!other.needs.empty())
                connection->send(other.needs);
        }
        for (const auto& [instance, others] : live.remote)
            for (const auto& other : others) {
                if (!other.progress.empty())
                    connection->send(other.progress);
                if (!other.needs.empty())
                    connection->send(other.needs);
            }
        // ask=true makes the other instances answer with their members, since this instance may
        // know none of them yet.
        if (relay_)
            publish_members(live, true);
        // Both callbacks hold the room, which keeps it alive while the connection lives.
        return WebSocketListener{
            [this, room = *room, id](std::string_view message) { receive(room, id, message); },
            [this, room = *room, id] {
                leave(room, id);
            }};
    }
}

void SquadRooms::receive(const std::shared_ptr<Room>& room, const std::string& member_id,
                         std::string_view message) {
    std::lock_guard lock(room->mutex);
    auto member = std::ranges::find(room->members, member_id, &Member::id);
    // A member that has already left is ignored.
    if (member == room->members.end())
        return;
    auto& sender = *member;
    // A token bucket: bursts pass, a steady flood is refused message by message.
    const auto now = std::chrono::steady_clock::now();
    // The bucket refills at messages_per_second up to message_burst: with a burst of 10, 2 per
    // second and 0 left, three idle seconds give min(10, 0 + 6) = 6.
    sender.allowance =
        std::min(limits_.message_burst,
                 sender.allowance + std::chrono::duration<double>(now - sender.refilled).count() *
                                        limits_.messages_per_second);
    sender.refilled = now;
    if (sender.allowance < 1)
        return sender.connection->send(error_message("rate_limited"));
    sender.allowance -= 1;
    // The size check comes after the bucket, so an oversized message still uses up one token.
    if (message.size() > limits_.message_bytes)
        return sender.connection->send(error_message("message_too_large"));

    // The message and its relayed form live in a buffer on the stack: no allocation per value.
    std::array<unsigned char, 4096> scratch;
    // Once the 4096 bytes are used up, the monotonic resource takes further memory from its
    // upstream allocator.
    json::monotonic_resource memory(scratch.data(), scratch.size());
    boost::system::error_code error;
    auto parsed = json::parse(message, error, &memory);
    if (error || !parsed.is_object())
        return sender.connection->send(error_message("invalid_message"));
    const auto& body = parsed.as_object();
    const auto* type = body.if_contains("type");
    // A missing or non-string type reads as empty and ends as unknown_type.
    const std::string_view kind =
        type && type->is_string() ? std::string_view(type->as_string()) : "";
    Relayed relayed = std::unexpected("unknown_type");
    if (kind == "ping")
        relayed = ping_message(body);
    else if (kind == "route")
        relayed = sender.host ? route_message(body) : Relayed(std::unexpected("host_only"));
    else if (kind == "progress")
        relayed = progress_message(body);
    else if (kind == "needs")
        relayed = needs_message(body);
    else if (kind == "item")
        relayed = item_message(body);
    if (!relayed)
        return sender.connection->send(error_message(relayed.error()));

    auto& out = *relayed;
    // Sender fields are set here by the server; the builders copied none from the client.
    out["member_id"] = sender.id;
    out["member_name"] = sender.name;
    // Only pings and items carry sent_at, in the seconds returned by now_.
    if (kind == "ping" || kind == "item")
        out["sent_at"] = now_();
    const auto text = std::make_shared<const std::string>(json::serialize(out));
    if (kind == "route")
        room->routes[std::string(out["map"].as_string())] = out;
    else if (kind == "progress")
        sender.progress = *text;
    else if (kind == "needs")
        sender.needs = *text;
    room->broadcast(text);
    // The serialized message travels as a string inside the envelope and is broadcast unchanged by
    // the receiving instances.
    if (relay_)
        relay_->publish(json::serialize(json::object{
            {"kind", "message"}, {"room", room->stored.lobby_id}, {"message", *text}}));
}

void SquadRooms::leave(const std::shared_ptr<Room>& room, const std::string& member_id) {
    bool empty = false;
    {
        std::lock_guard lock(room->mutex);
        const auto removed = std::erase_if(
            room->members, [&](const Member& member) { return member.id == member_id; });
        // Nothing removed: this member already left, so nothing more is done.
        if (removed == 0)
            return;
        room->appoint_host();
        empty = room->members.empty();
        if (!empty)
            room->broadcast(room->presence());
        // Published even when no one is left: an empty list tells the others to forget this
        // instance's members of the room.
        if (relay_)
            publish_members(*room, false);
    }
    if (!empty)
        return;
    // An empty room leaves the table (its route with it); the store still admits members.
    std::lock_guard table(mutex_);
    // Rechecked under both locks: a member may have joined between the two blocks, or the table
    // may already hold a newer Room for this code.
    std::lock_guard lock(room->mutex);
    auto entry = rooms_.find(room->stored.lobby_id);
    if (room->members.empty() && entry != rooms_.end() && entry->second == room) {
        // A join already holding this Room sees ended and looks the code up again, loading a fresh
        // Room from the store.
        room->ended = true;
        rooms_.erase(entry);
    }
}

void SquadRooms::sweep() {
    const auto now = now_();
    std::vector<std::shared_ptr<Room>> ended;
    {
        std::lock_guard lock(mutex_);
        // Expired rooms are collected under the table's lock, and their members are closed outside
        // it, under each room's own lock.
        for (auto entry = rooms_.begin(); entry != rooms_.end();) {
            if (entry->second->stored.expires_at <= now) {
                ended.push_back(entry->second);
                entry = rooms_.erase(entry);
            } else {
                ++entry;
            }
        }
    }
    for (const auto& room : ended) {
        std::lock_guard lock(room->mutex);
        // Members are not removed here; after this, a lookup of the code asks the store, which
        // finds no live room, giving 404.
        room->ended = true;
        for (auto& member : room->members)
            member.connection->close("room expired");
    }
    // Only with a relay are there remote members to refresh or drop.
    if (relay_)
        refresh_remote(now);
    // A store that cannot be reached now is tidied at a later sweep.
    (void)store_.remove_expired(now);
}

} // namespace nox::service

namespace nox::service {

std::vector<std::shared_ptr<SquadRooms::Room>> SquadRooms::live_rooms() {
    // A snapshot of the rooms, so the work on each room runs without holding the table's lock.
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Room>> rooms;
    for (const auto& [lobby, room] : rooms_)
        rooms.push_back(room);
    return rooms;
}

// The caller holds the room's mutex. The list carries each local member's shared texts; ask asks
// the receivers to answer with theirs.
void SquadRooms::publish_members(const Room& room, bool ask) {
    json::array list;
    for (const auto& member : room.members)
        list.push_back(json::object{{"id", member.id},
                                    {"name", member.name},
                                    {"host", member.host},
                                    {"progress", member.progress},
                                    {"needs", member.needs}});
    relay_->publish(json::serialize(json::object{{"kind", "members"},
                                                 {"room", room.stored.lobby_id},
                                                 {"from", relay_->instance()},
                                                 {"ask", ask},
                                                 {"members", std::move(list)}}));
}

// An event of another instance, for this instance's members of the room. Rooms without members
// here ignore it: a member joining later asks the others for their members.
void SquadRooms::relayed(const std::string& event) {
    boost::system::error_code error;
    auto parsed = json::parse(event, error);
    // Malformed events are dropped without a reply.
    if (error || !parsed.is_object())
        return;
    const auto& body = parsed.as_object();
    const auto* lobby = body.if_contains("room");
    const auto* kind = body.if_contains("kind");
    if (!lobby || !lobby->is_string() || !kind || !kind->is_string())
        return;
    std::shared_ptr<Room> room;
    {
        std::lock_guard lock(mutex_);
        auto found = rooms_.find(std::string(lobby->as_string()));
        // Rooms with no entry in the table have no local members to tell, so the event is dropped.
        if (found == rooms_.end())
            return;
        room = found->second;
    }
    std::lock_guard lock(room->mutex);
    if (room->ended)
        return;
    if (*kind == "message") {
        const auto* text = body.if_contains("message");
        if (!text || !text->is_string())
            return;
        auto message = json::parse(text->as_string(), error);
        if (error || !message.is_object())
            return;
        const auto& relayed_message = message.as_object();
        const auto* type = relayed_message.if_contains("type");
        const auto* member_id = relayed_message.if_contains("member_id");
        if (!type || !type->is_string() || !member_id || !member_id->is_string())
            return;
        // A relayed route replaces the stored one for its map, as a local route does.
        if (const auto* map = relayed_message.if_contains("map");
            *type == "route" && map && map->is_string())
            room->routes[std::string(map->as_string())] = relayed_message;
        // Keeps the sender's latest texts for later joiners; a sender not yet known from a
        // "members" event is not recorded, but the message is still broadcast.
        for (auto& [instance, others] : room->remote)
            for (auto& other : others)
                if (other.id == member_id->as_string()) {
                    if (*type == "progress")
                        other.progress = text->as_string();
                    else if (*type == "needs")
                        other.needs = text->as_string();
                }
        room->broadcast(std::string(text->as_string()));
    } else if (*kind == "members") {
        const auto* from = body.if_contains("from");
        const auto* members = body.if_contains("members");
        if (!from || !from->is_string() || !members || !members->is_array())
            return;
        const std::string instance(from->as_string());
        std::vector<RemoteMember> list;
        // One malformed entry drops the whole event, leaving the instance's previous list.
        for (const auto& entry : members->as_array()) {
            const auto* member = entry.if_object();
            if (!member)
                return;
            const auto* id = member->if_contains("id");
            const auto* name = member->if_contains("name");
            const auto* host = member->if_contains("host");
            const auto* progress = member->if_contains("progress");
            const auto* needs = member->if_contains("needs");
            if (!id || !id->is_string() || !name || !name->is_string() || !host ||
                !host->is_bool() || !progress || !progress->is_string() || !needs ||
                !needs->is_string())
                return;
            list.push_back({std::string(id->as_string()), std::string(name->as_string()),
                            host->as_bool(), std::string(progress->as_string()),
                            std::string(needs->as_string())});
        }
        // What members who are new to this instance shared before, as those already here got it.
        std::vector<std::string> shared;
        // operator[] adds an empty list for an instance not yet known; an empty event erases it
        // again below.
        const auto& known = room->remote[instance];
        for (const auto& member : list)
            if (std::ranges::find(known, member.id, &RemoteMember::id) == known.end())
                for (const auto* text : {&member.progress, &member.needs})
                    if (!text->empty())
                        shared.push_back(*text);
        // A refresh that changes nothing is not shown to the members.
        const bool changed =
            !std::ranges::equal(known, list, [](const RemoteMember& a, const RemoteMember& b) {
                return a.id == b.id && a.name == b.name && a.host == b.host;
            });
        // An empty list means that instance has no members of the room left.
        if (list.empty()) {
            room->remote.erase(instance);
            room->heard.erase(instance);
        } else {
            room->remote[instance] = std::move(list);
            room->heard[instance] = now_();
        }
        const bool appointed = room->appoint_host();
        if (changed || appointed)
            room->broadcast(room->presence());
        for (const auto& text : shared)
            room->broadcast(text);
        const auto* ask = body.if_contains("ask");
        // A reply goes out only when there are members here to tell and the sender asked or a host
        // was appointed here; the reply sets ask to false, so answers never trigger further
        // answers.
        if (!room->members.empty() && (appointed || (ask && ask->is_bool() && ask->as_bool())))
            publish_members(*room, false);
    }
}

void SquadRooms::refresh_remote(std::int64_t now) {
    // At most one refresh every 20 seconds, measured from the last one sent.
    const bool tell = now - last_refresh_ >= remote_refresh_seconds;
    if (tell)
        last_refresh_ = now;
    for (const auto& room : live_rooms()) {
        std::lock_guard lock(room->mutex);
        if (room->ended)
            continue;
        // An instance is dropped when last heard more than 60 seconds ago: at now = 1000, heard at
        // 930 is dropped (930 < 940) and heard at 950 is kept.
        const auto silent = std::erase_if(room->heard, [&](const auto& entry) {
            if (entry.second >= now - remote_silence_seconds)
                return false;
            room->remote.erase(entry.first);
            return true;
        });
        if (silent > 0) {
            // A dropped instance may have held the host, so a local member may now become host.
            room->appoint_host();
            room->broadcast(room->presence());
        }
        // Also published when instances were dropped, so the others learn of a host appointed
        // here.
        if ((tell || silent > 0) && !room->members.empty())
            publish_members(*room, false);
    }
}

// The relay may have missed events: every room here forgets what it knew of the others and asks
// them anew (their answers show as presence).
void SquadRooms::catch_up() {
    for (const auto& room : live_rooms()) {
        std::lock_guard lock(room->mutex);
        if (room->ended || room->members.empty())
            continue;
        // The heard times are cleared with the lists, so the instances that answer are stamped
        // afresh.
        room->remote.clear();
        room->heard.clear();
        publish_members(*room, true);
    }
}

} // namespace nox::service
