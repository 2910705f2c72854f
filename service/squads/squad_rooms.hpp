#pragma once

#include "http/answer.hpp"
#include "http/websocket.hpp"
#include "squads/room_relay.hpp"
#include "squads/room_store.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nox::service {

struct SquadLimits {
    std::size_t members_per_room = 10;
    std::size_t message_bytes = 64 * 1024; // a larger message is refused, the socket stays
    double messages_per_second = 10;       // per member, past a burst
    double message_burst = 30;
    std::int64_t lifetime_seconds = 8 * 3600;
    // How often ended rooms are closed and forgotten.
    std::chrono::milliseconds sweep_interval{1000};
};

struct CreatedRoom {
    std::string lobby_id;
    std::string join_token; // given out once; the store keeps its hash
    std::string host_name;
    std::int64_t expires_at = 0;
};

// The live squad rooms of this instance: members with their sockets, and the relay of their
// messages. What a room needs after a restart is in the `RoomStore`; everything else lives only
// while members are connected. With a `RoomRelay`, the members of a room on other instances are
// part of it too: their messages and presence arrive through the relay.
class SquadRooms {
  public:
    SquadRooms(RoomStore& store, SquadLimits limits, std::function<std::int64_t()> now,
               RoomRelay* relay = nullptr);
    ~SquadRooms();
    SquadRooms(const SquadRooms&) = delete;
    SquadRooms& operator=(const SquadRooms&) = delete;

    std::expected<CreatedRoom, HttpError> create(const std::string& host_name);

    // Admits a member before the handshake is answered: 404 for a room that does not live,
    // 401 for a wrong token, 409 for a full room, 422 for a name that cannot be shown.
    std::expected<WebSocketListener, HttpError>
    join(const std::string& lobby_id, const std::string& token, const std::string& name,
         std::shared_ptr<WebSocketConnection> connection);

  private:
    struct Room;
    struct Member;
    struct RemoteMember;

    std::expected<std::shared_ptr<Room>, HttpError> live_room(const std::string& lobby_id);
    void receive(const std::shared_ptr<Room>& room, const std::string& member_id,
                 std::string_view message);
    void leave(const std::shared_ptr<Room>& room, const std::string& member_id);
    void sweep();
    // Tells the other instances who of the room is here; `ask` has them answer alike.
    void publish_members(const Room& room, bool ask);
    void relayed(const std::string& event);
    void catch_up();
    std::vector<std::shared_ptr<Room>> live_rooms();
    // Tells the other instances again who is here, and forgets the members of silent ones.
    void refresh_remote(std::int64_t now);

    RoomStore& store_;
    const SquadLimits limits_;
    const std::function<std::int64_t()> now_;
    RoomRelay* const relay_;
    std::mutex mutex_; // guards rooms_
    std::map<std::string, std::shared_ptr<Room>> rooms_;
    std::mutex sweep_mutex_;
    std::condition_variable sweep_wakeup_;
    bool stopping_ = false;
    std::int64_t last_refresh_ = 0; // the sweeper's own
    std::thread sweeper_;
};

} // namespace nox::service
