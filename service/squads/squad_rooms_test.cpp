// Squad rooms over real loopback WebSockets: creation, admission, presence, the relay of room
// messages, the limits, expiry, and a restart that keeps the room for members who rejoin.
#include "http/server.hpp"
#include "squads/squad_routes.hpp"
#include "squads/squad_test_client.hpp"
#include "store/postgres_connection.hpp"
#include "store/postgres_test_server.hpp"
#include "support/test_folder.hpp"

#include <atomic>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <thread>

namespace nox::service {
namespace {

using namespace testing;
namespace json = boost::json;
using nox::testing::TempFolder;

// A room as the tests know it: its lobby id and the join token that `create` returned.
struct Room {
    std::string lobby;
    std::string token;
};

// One service instance: the room store on a SQLite file, the rooms and the server.
class Instance {
  public:
    // Members are built in declaration order, and that order is what makes this work: `store_` is
    // opened first because `rooms_` keeps a reference to it. `.value()` throws if the SQLite file
    // cannot be opened. The routes capture `rooms_` by reference, and the server starts last, once
    // everything it calls exists.
    Instance(const std::filesystem::path& file, SquadLimits limits,
             std::function<std::int64_t()> now, unsigned short port = 0,
             std::FILE* log_file = nullptr, RoomRelay* relay = nullptr)
        : store_(open_sqlite_room_store(file).value()),
          rooms_(*store_, limits, std::move(now), relay), log_(log_file) {
        add_squad_routes(router_, rooms_);
        ServerConfig config;
        config.port = port;
        config.allowed_origins = {"app://localhost"};
        server_ = std::make_unique<Server>(config, router_, log_);
        EXPECT_TRUE(server_->start());
    }
    // The server is reset first, which ends the member sockets while the rooms and store they
    // reach are still alive. The restart test sees those sockets closed with `going_away`.
    ~Instance() { server_.reset(); }

    unsigned short port() const { return server_->port(); }

    // The status is checked with EXPECT so that a failed creation is reported together with the
    // response body. The JSON members are still read after such a failure.
    Room create(const std::string& host_name) {
        TestConnection connection(port());
        auto response = connection.request(http::verb::post, "/v1/squads", {},
                                           json::serialize(json::object{{"host_name", host_name}}));
        EXPECT_EQ(response.result_int(), 201) << response.body();
        const auto body = json_of(response);
        return {std::string(body.at("lobby_id").as_string()),
                std::string(body.at("join_token").as_string())};
    }

    // A refusal is reported with the member's name and the refusal body. The client is returned
    // either way, so a test can still inspect it.
    std::unique_ptr<SquadClient> join(const Room& room, const std::string& name) {
        auto client =
            std::make_unique<SquadClient>(port(), room_target(room.lobby, room.token, name));
        EXPECT_TRUE(client->joined()) << name << " " << client->refusal_body();
        return client;
    }

  private:
    std::unique_ptr<RoomStore> store_;
    SquadRooms rooms_;
    AccessLog log_;
    Router router_;
    std::unique_ptr<Server> server_;
};

class SquadRoomsTest : public ::testing::Test {
  protected:
    // The sweep interval drops from a second to 20 ms, so expiry and silent-instance checks see a
    // sweep almost at once. Every instance uses the same `world.db` in the test's folder, so a
    // restarted instance finds the rooms of the one before it. Time is read through `clock`, and a
    // test moves time forward by adding to it.
    std::unique_ptr<Instance> start(SquadLimits limits = {}, unsigned short port = 0,
                                    std::FILE* log_file = nullptr, RoomRelay* relay = nullptr) {
        limits.sweep_interval = std::chrono::milliseconds(20);
        return std::make_unique<Instance>(
            folder.path() / "world.db", limits, [this] { return clock.load(); }, port, log_file,
            relay);
    }

    TempFolder folder;
    // Atomic because the sweeper and the server threads read it while the test thread advances it.
    // A fixed start lets `expires_at` and `sent_at` be compared exactly.
    std::atomic<std::int64_t> clock{1'800'000'000};
};

// A ping that the service accepts. The malformed cases change single fields of it.
json::object ping(double x, double y, const std::string& type = "enemy") {
    return {{"type", "ping"},   {"map", "Customs"},  {"x", x}, {"y", y}, {"ping_type", type},
            {"label", "Dorms"}, {"source", "manual"}};
}

// The log file outlives the service, so the access log can be read after shutdown.
TEST_F(SquadRoomsTest, MembersSeeEachOtherJoinAndLeaveWithTheCreatorAsHost) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> log_file(std::tmpfile(), &std::fclose);
    auto service = start({}, 0, log_file.get());
    const auto room = service->create("Ann");
    EXPECT_EQ(room.lobby.size(), 6u);
    EXPECT_GE(room.token.size(), 24u);

    auto ann = service->join(room, "Ann");
    const auto welcome = ann->next("welcome");
    EXPECT_EQ(welcome.at("host"), true);
    EXPECT_EQ(welcome.at("lobby_id"), json::value(room.lobby));
    // With the default lifetime of 8 * 3600 seconds, the expiry is the clock's value plus 28800.
    EXPECT_EQ(welcome.at("expires_at"), clock.load() + 8 * 3600);
    EXPECT_EQ(member_names(ann->next("presence")), std::vector<std::string>{"Ann"});

    // Lower case and a name with a space are fine.
    std::string lower = room.lobby;
    // The lobby id is lowered to show that admission ignores its case, and `%20` in the name
    // arrives as a space.
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(c));
    auto bo =
        std::make_unique<SquadClient>(service->port(), room_target(lower, room.token, "Bo%20K"));
    ASSERT_TRUE(bo->joined());
    EXPECT_EQ(bo->next("welcome").at("host"), false);
    const auto both = bo->next("presence");
    EXPECT_EQ(member_names(both), (std::vector<std::string>{"Ann", "Bo K"}));
    // Presence lists members in the order they joined, and the creator is the host.
    EXPECT_EQ(both.at("members").at(0).at("host"), true);
    EXPECT_NE(both.at("members").at(0).at("id"), both.at("members").at(1).at("id"));
    EXPECT_EQ(member_names(ann->next("presence")), (std::vector<std::string>{"Ann", "Bo K"}));

    bo->leave();
    EXPECT_EQ(member_names(ann->next("presence")), std::vector<std::string>{"Ann"});

    // Destroying the service first means nothing is still writing to the log when it is read.
    service.reset();
    std::rewind(log_file.get());
    std::string log(64 * 1024, '\0');
    // At most 64 KiB is read, and the string is cut to the number of bytes actually read. The
    // request path must appear in the log, but the token must never appear.
    log.resize(std::fread(log.data(), 1, log.size(), log_file.get()));
    EXPECT_NE(log.find("/v1/squads"), std::string::npos);
    EXPECT_EQ(log.find(room.token), std::string::npos) << log;
}

TEST_F(SquadRoomsTest, RoomsAdmitOnlyWithTheirTokenAndAShowableName) {
    auto service = start();
    const auto room = service->create("Ann");
    const auto other = service->create("Cy");
    struct Case {
        std::string target;
        unsigned status;
    };
    // A token from another room and an empty token both give 401. A well-formed unknown lobby and
    // a two-letter lobby both give 404. An empty name, a 33-character name and an encoded newline
    // in the name give 422.
    const Case cases[] = {
        {room_target(room.lobby, other.token, "Bo"), 401},
        {room_target(room.lobby, "", "Bo"), 401},
        {room_target("ZZZZZZ", room.token, "Bo"), 404},
        {room_target("AB", room.token, "Bo"), 404},
        {room_target(room.lobby, room.token, ""), 422},
        {room_target(room.lobby, room.token, std::string(33, 'x')), 422},
        {room_target(room.lobby, room.token, "Bo%0Aevil"), 422},
    };
    for (const auto& [target, status] : cases) {
        SquadClient client(service->port(), target);
        EXPECT_FALSE(client.joined()) << target;
        EXPECT_EQ(client.refusal_status(), status) << target;
    }

    TestConnection connection(service->port());
    // A one-letter host name, a non-string host name and a body that is not an object are each
    // refused with 422.
    for (const auto* body : {R"({"host_name":"A"})", R"({"host_name":7})", R"([])"})
        EXPECT_EQ(connection.request(http::verb::post, "/v1/squads", {}, body).result_int(), 422)
            << body;
}

TEST_F(SquadRoomsTest, MessagesReachEveryMemberWithTheSendersIdAndNewcomersGetTheRoomsState) {
    auto service = start();
    const auto room = service->create("Ann");
    auto ann = service->join(room, "Ann");
    const auto ann_id = ann->next("welcome").at("self_id");
    auto bo = service->join(room, "Bo");
    const auto bo_id = bo->next("welcome").at("self_id");

    bo->send(ping(41.5, 63));
    // The sender also receives its own ping, carrying its id, name and the clock's time as
    // `sent_at`.
    for (auto* member : {ann.get(), bo.get()}) {
        const auto received = member->next("ping");
        EXPECT_EQ(received.at("member_id"), bo_id);
        EXPECT_EQ(received.at("member_name"), "Bo");
        EXPECT_EQ(received.at("x").to_number<double>(), 41.5);
        EXPECT_EQ(received.at("label"), "Dorms");
        EXPECT_EQ(received.at("sent_at"), clock.load());
    }

    // Only the host draws the route.
    const json::object route{{"type", "route"},
                             {"map", "Customs"},
                             {"points", json::array{json::object{{"x", 50}, {"y", 50}},
                                                    json::object{{"x", 60}, {"y", 40}}}}};
    // A route from a member who is not the host is refused to that member alone. The host's route
    // reaches the others.
    bo->send(route);
    EXPECT_EQ(bo->next("error").at("code"), "host_only");
    ann->send(route);
    EXPECT_EQ(bo->next("route").at("member_id"), ann_id);

    bo->send(json::object{{"type", "progress"}, {"quests", json::object{{"q1", "active"}}}});
    EXPECT_EQ(ann->next("progress").at("quests").at("q1"), "active");
    bo->send(
        json::object{{"type", "needs"},
                     {"items", json::array{json::object{{"id", "n1"},
                                                        {"name", "Bolts"},
                                                        {"quantity", 2},
                                                        {"source", "hideout"},
                                                        {"context", "Active construction"}}}}});
    EXPECT_EQ(ann->next("needs").at("items").at(0).at("name"), "Bolts");
    bo->send(json::object{{"type", "item"}, {"item_name", "Salewa"}, {"item_state", "found"}});
    const auto item = ann->next("item");
    EXPECT_EQ(item.at("member_name"), "Bo");
    EXPECT_EQ(item.at("item_state"), "found");

    // A member joining later sees the route, and each member's progress and needs.
    auto cy = service->join(room, "Cy");
    const auto presence = cy->next("presence");
    ASSERT_EQ(presence.at("route").as_array().size(), 1u);
    EXPECT_EQ(presence.at("route").at(0).at("points").as_array().size(), 2u);
    EXPECT_EQ(cy->next("progress").at("member_id"), bo_id);
    EXPECT_EQ(cy->next("needs").at("member_id"), bo_id);
}

TEST_F(SquadRoomsTest, MalformedMessagesAreRefusedToTheSenderAlone) {
    auto service = start();
    const auto room = service->create("Ann");
    auto ann = service->join(room, "Ann");
    auto bo = service->join(room, "Bo");
    // Her own welcome first, then the room as she alone was in it, then with Bo.
    EXPECT_EQ(ann->next().at("type"), "welcome");
    EXPECT_EQ(member_names(ann->next().as_object()).size(), 1u);
    EXPECT_EQ(member_names(ann->next().as_object()).size(), 2u);
    // Each case fails one check: a body that is not JSON, an unknown type, an x of 101, the ping
    // type `alert`, a string x, an empty item name and a quantity of 0.
    const std::pair<std::string, std::string> cases[] = {
        {"not json", "invalid_message"},
        {R"({"type":"dance"})", "unknown_type"},
        {json::serialize(ping(101, 5)), "invalid_ping"},
        {json::serialize(ping(5, 5, "alert")), "invalid_ping"},
        {R"({"type":"ping","map":"Customs","x":"5","y":5,"ping_type":"loot"})", "invalid_ping"},
        {R"({"type":"item","item_name":"","item_state":"found"})", "invalid_item"},
        {R"({"type":"needs","items":[{"name":"Bolts","quantity":0,"source":"hideout"}]})",
         "invalid_needs"},
    };
    for (const auto& [text, code] : cases) {
        bo->send_text(text);
        EXPECT_EQ(bo->next("error").at("code"), json::value(code)) << text;
    }
    // Ann heard none of it: the next thing she gets is the ping that follows.
    bo->send(ping(5, 5));
    const auto heard = ann->next();
    EXPECT_EQ(heard.at("type"), "ping") << json::serialize(heard);
}

// The room holds two members, so a third is refused with 409. At 0.001 messages per second,
// nothing is restored while the test runs.
TEST_F(SquadRoomsTest, LimitsOnMembersMessageSizeAndRate) {
    SquadLimits limits;
    limits.members_per_room = 2;
    limits.message_bytes = 400;
    limits.message_burst = 3;
    limits.messages_per_second = 0.001;
    auto service = start(limits);
    const auto room = service->create("Ann");
    auto ann = service->join(room, "Ann");
    auto bo = service->join(room, "Bo");
    SquadClient third(service->port(), room_target(room.lobby, room.token, "Cy"));
    EXPECT_EQ(third.refusal_status(), 409u);

    // The extra fields, at 490 characters before JSON framing, take the message past the 400-byte
    // limit.
    auto large = ping(1, 1);
    large["label"] = std::string(190, 'x');
    large["map"] = std::string(100, 'y');
    large["padding"] = std::string(200, 'z');
    bo->send(large);
    EXPECT_EQ(bo->next("error").at("code"), "message_too_large");
    bo->send(ping(1, 1));
    EXPECT_EQ(bo->next("ping").at("x").to_number<double>(), 1);
    bo->send(ping(2, 2));
    EXPECT_EQ(bo->next("ping").at("x").to_number<double>(), 2);
    // The burst of three is spent; the socket stays open and the others hear nothing more.
    bo->send(ping(3, 3));
    EXPECT_EQ(bo->next("error").at("code"), "rate_limited");
    // Ann still has her own allowance, and Bo still receives after being limited.
    ann->send(ping(4, 4));
    EXPECT_EQ(bo->next("ping").at("x").to_number<double>(), 4);
}

TEST_F(SquadRoomsTest, AnEndedRoomClosesItsSocketsAndAdmitsNobody) {
    SquadLimits limits;
    limits.lifetime_seconds = 60;
    auto service = start(limits);
    const auto room = service->create("Ann");
    auto ann = service->join(room, "Ann");
    ann->next("presence");
    // 61 seconds puts the clock past the room's 60-second lifetime. The next sweep, within about
    // 20 ms, closes Ann's socket with a normal close and the reason `room expired`.
    clock += 61;
    const auto reason = ann->closing();
    EXPECT_EQ(reason.code, websocket::close_code::normal);
    EXPECT_EQ(reason.reason, "room expired");
    // The ended room is also gone for admission, so even the right token gets 404.
    SquadClient late(service->port(), room_target(room.lobby, room.token, "Ann"));
    EXPECT_EQ(late.refusal_status(), 404u);
}

TEST_F(SquadRoomsTest, AMessageThatNeverComesFailsTheReadInsteadOfHangingIt) {
    auto service = start();
    const auto room = service->create("Ann");
    // A 300 ms timeout keeps the failing read short.
    SquadClient ann(service->port(), room_target(room.lobby, room.token, "Ann"),
                    std::chrono::milliseconds(300));
    ann.next("presence");
    json::value silence = "unread";
    // EXPECT_NONFATAL_FAILURE catches the failure that `next()` adds, so the test still passes.
    // The read returns null, replacing the placeholder string.
    EXPECT_NONFATAL_FAILURE(silence = ann.next(), "no message within 300 ms");
    EXPECT_TRUE(silence.is_null());
}

TEST_F(SquadRoomsTest, ARestartedServiceKeepsTheRoomForMembersWhoRejoin) {
    auto service = start();
    const auto port = service->port();
    const auto room = service->create("Ann");
    auto ann = service->join(room, "Ann");
    auto bo = service->join(room, "Bo");
    bo->next("presence");

    service.reset();
    EXPECT_EQ(ann->closing().code, websocket::close_code::going_away);
    EXPECT_EQ(bo->closing().code, websocket::close_code::going_away);

    // The new instance reuses the same port and the same `world.db`, so the old lobby id and token
    // still admit members.
    service = start({}, port);
    ann = service->join(room, "Ann");
    // Ann is host again after rejoining under the creator's name.
    EXPECT_EQ(ann->next("welcome").at("host"), true);
    bo = service->join(room, "Bo");
    EXPECT_EQ(member_names(bo->next("presence")), (std::vector<std::string>{"Ann", "Bo"}));
    ann->send(ping(10, 20, "move"));
    EXPECT_EQ(bo->next("ping").at("ping_type"), "move");
}

// Two instances on one room store, relayed through a PostgreSQL server: when one stops telling
// (as a killed process would), its members leave the room on the other after a minute.
TEST_F(SquadRoomsTest, MembersOfASilentInstanceLeaveTheRoom) {
    // Each run gets a fresh database on the shared PostgreSQL server. Both relays use it and share
    // one pool of two connections.
    const auto database = PostgresTestServer::shared().create_database();
    ASSERT_TRUE(database) << database.error();
    auto pool = PgPool::open(*database, 2);
    ASSERT_TRUE(pool) << pool.error();
    auto first_relay = open_postgres_room_relay(*database, *pool);
    auto second_relay = open_postgres_room_relay(*database, *pool);
    ASSERT_TRUE(first_relay && second_relay);
    // The two instances share the room store file and the test clock. Only their relays link their
    // live members.
    auto first = start({}, 0, nullptr, first_relay->get());
    auto second = start({}, 0, nullptr, second_relay->get());
    const auto room = first->create("Ann");
    auto ann = first->join(room, "Ann");
    auto bo = second->join(room, "Bo");
    // Ann sees Bo only through the relay, so this waits for the presence that lists two members.
    ASSERT_EQ(member_names(ann->next_presence(2)), (std::vector<std::string>{"Ann", "Bo"}));

    (*second_relay)->stop();
    // Thirty seconds is less than the minute of silence, so Ann's own ping is the next thing she
    // receives, not a presence without Bo.
    clock += 30;
    ann->send(ping(10, 20));
    EXPECT_EQ(ann->next().at("type"), "ping") << "half a minute of silence changes nobody";
    // The second instance's last events may still be on their way: the minute of silence is
    // counted again until the first instance drops its members.
    std::atomic<bool> dropped = false;
    // The clock moves forward 61 seconds every 100 ms until Ann is alone. A late event from the
    // second instance could restart the count, so a single jump might not be enough.
    std::thread minutes([&] {
        while (!dropped) {
            clock += 61;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    // Each read waits up to the default 20-second timeout for a presence that lists only Ann.
    const auto alone = ann->next_presence(1);
    dropped = true;
    minutes.join();
    EXPECT_EQ(member_names(alone), std::vector<std::string>{"Ann"});
}

} // namespace
} // namespace nox::service
