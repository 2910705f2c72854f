/*
 * Relays squad room events between service instances over one PostgreSQL LISTEN/NOTIFY channel.
 * publish only queues an event. A publisher thread drains the queue and sends each event through a
 * pooled connection; events too large for a notification are stored in squad_relay, and only their
 * row id is notified. A listener thread keeps its own subscribed connection, polls its socket,
 * ignores its own instance's notifications and hands the rest to the receiver. stop, also run by
 * the destructor, lets the publisher empty the queue and joins both threads; one mutex and
 * condition variable share the queue and stop flag between them.
 */
#include "accounts/credentials.hpp"
#include "squads/room_relay.hpp"
#include "store/postgres_connection.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <poll.h>
#include <thread>

namespace nox::service {

namespace {

// One channel for every instance of the service; an event names its room itself.
constexpr const char* channel = "nox_squad_rooms";
// NOTIFY refuses payloads of 8000 bytes and more; larger events travel in a row.
constexpr std::size_t notification_bytes = 7900;
// A row outlives the notification that names it by this long, for instances that read late.
constexpr std::int64_t row_lifetime_seconds = 60;
// Poll timeout: bounds how long the listener takes to notice stop.
constexpr auto poll_interval = std::chrono::milliseconds(200);
// Wait between failed subscribe attempts, cut short by stop.
constexpr auto reconnect_delay = std::chrono::seconds(1);

// created_at holds unix seconds from unix_seconds, used to prune old rows.
constexpr std::array<const char*, 1> schema = {
    "CREATE TABLE IF NOT EXISTS squad_relay (id BIGSERIAL PRIMARY KEY, event TEXT NOT NULL, "
    "created_at BIGINT NOT NULL)",
};

std::int64_t unix_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A notification is "<instance> <event>", or "<instance> #<row>" for an event kept in a row.
class PostgresRoomRelay final : public RoomRelay {
  public:
    // instance_ comes from random_hex and prefixes every notification this object sends.
    PostgresRoomRelay(std::string address, std::shared_ptr<PgPool> pool)
        : address_(std::move(address)), pool_(std::move(pool)), instance_(random_hex(8)) {}
    // Stopping here keeps both threads from outliving the members they use.
    ~PostgresRoomRelay() override { stop(); }

    const std::string& instance() const override { return instance_; }

    void start(Receiver receiver) override {
        receiver_ = std::move(receiver);
        // Subscribed before this returns, so that events published right after start arrive;
        // a failure here is retried by the listening thread.
        auto first = subscribe();
        // The first connection moves into the listener; if it is empty, the listener keeps
        // retrying.
        listener_ =
            std::thread([this, first = std::move(first)]() mutable { listen(std::move(first)); });
        publisher_ = std::thread([this] { send_queued(); });
    }

    // Later calls return at once. The flag is set under the lock, and notify_all wakes both
    // threads from their waits.
    void stop() override {
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
            stopping_ = true;
        }
        wakeup_.notify_all();
        if (listener_.joinable())
            listener_.join();
        if (publisher_.joinable())
            publisher_.join();
    }

    // Never touches the database. Once stopping is flagged, an event is still queued while
    // publisher_ is joinable and is dropped otherwise.
    void publish(std::string event) override {
        {
            std::lock_guard lock(mutex_);
            if (stopping_ && !publisher_.joinable())
                return;
            queue_.push_back(std::move(event));
        }
        wakeup_.notify_all();
    }

  private:
    // Opens a dedicated connection rather than a pool lease, since LISTEN binds to its session; an
    // open or LISTEN failure gives an empty optional.
    std::optional<PgConnection> subscribe() {
        auto connection = PgConnection::open(address_);
        if (!connection || !connection->execute(std::string("LISTEN ") + channel))
            return std::nullopt;
        return std::move(*connection);
    }

    bool stopping() {
        std::lock_guard lock(mutex_);
        return stopping_;
    }

    void listen(std::optional<PgConnection> connection) {
        while (!stopping()) {
            if (!connection) {
                connection = subscribe();
                if (!connection) {
                    std::unique_lock lock(mutex_);
                    // The predicate ends the wait early when stop is called.
                    wakeup_.wait_for(lock, reconnect_delay, [this] { return stopping_; });
                    continue;
                }
                // Runs after each subscription made here, but not for the one start passes in.
                receiver_({}); // events of the time between are lost: the rooms catch up
            }
            // A negative socket is treated as a failed poll, which drops the connection.
            pollfd descriptor{connection->socket(), POLLIN, 0};
            const int ready = descriptor.fd < 0
                                  ? -1
                                  : ::poll(&descriptor, 1, static_cast<int>(poll_interval.count()));
            // A timeout or an interrupted poll loops back to check stopping again.
            if (ready == 0 || (ready < 0 && errno == EINTR))
                continue;
            // Any failure resets the connection, and the next pass resubscribes.
            auto payloads = ready < 0 ? std::expected<std::vector<std::string>, std::string>(
                                            std::unexpect, "poll failed")
                                      : connection->notifications();
            if (!payloads) {
                connection.reset();
                continue;
            }
            for (const auto& payload : *payloads)
                receive(*connection, payload);
        }
    }

    // A payload with no space is ignored. For "ab12 #42" from another instance, row 42 is read;
    // "ab12 hello" passes "hello" straight on.
    void receive(PgConnection& connection, std::string_view payload) {
        const auto space = payload.find(' ');
        if (space == std::string_view::npos || payload.substr(0, space) == instance_)
            return;
        const auto event = payload.substr(space + 1);
        if (!event.starts_with('#'))
            return receiver_(std::string(event));
        // If the row is missing, for example already pruned, the event is skipped.
        auto row =
            connection.execute("SELECT event FROM squad_relay WHERE id = $1", {event.substr(1)});
        if (row && row->rows() == 1)
            receiver_(std::string(row->text(0, 0)));
    }

    // Sends one event at a time in queue order, with the lock released while sending.
    void send_queued() {
        for (;;) {
            std::string event;
            {
                std::unique_lock lock(mutex_);
                wakeup_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                // What members did before the stop (leaving, mostly) still goes out.
                if (queue_.empty())
                    return;
                event = std::move(queue_.front());
                queue_.pop_front();
            }
            // An event that cannot be sent is dropped: messages are never kept, and presence
            // is sent whole with every change.
            (void)send(event);
        }
    }

    // The size check counts the instance id and the space as well as the event.
    std::expected<void, std::string> send(const std::string& event) {
        auto lease = pool_->acquire();
        if (!lease)
            return std::unexpected(lease.error());
        std::string payload = instance_ + ' ' + event;
        if (payload.size() >= notification_bytes) {
            const auto now = unix_seconds();
            auto stored =
                (*lease)->execute("INSERT INTO squad_relay (event, created_at) VALUES ($1, $2) "
                                  "RETURNING id",
                                  {event, now});
            if (!stored)
                return std::unexpected(stored.error());
            // Pruning follows the insert, so it only removes rows created over
            // row_lifetime_seconds before now.
            payload = instance_ + " #" + std::string(stored->text(0, 0));
            (void)(*lease)->execute("DELETE FROM squad_relay WHERE created_at < $1",
                                    {now - row_lifetime_seconds});
        }
        // pg_notify as a function lets the channel and payload be bound parameters.
        auto sent = (*lease)->execute("SELECT pg_notify($1, $2)", {channel, payload});
        if (!sent)
            return std::unexpected(sent.error());
        return {};
    }

    const std::string address_;
    const std::shared_ptr<PgPool> pool_;
    const std::string instance_;
    // Set once in start and called only from the listener thread.
    Receiver receiver_;
    std::mutex mutex_; // guards what follows
    std::condition_variable wakeup_;
    std::deque<std::string> queue_;
    bool stopping_ = false;
    std::thread listener_;
    std::thread publisher_;
};

} // namespace

std::expected<std::unique_ptr<RoomRelay>, std::string>
open_postgres_room_relay(const std::string& address, std::shared_ptr<PgPool> pool) {
    // The relay is built only after the schema applies.
    if (auto applied = pool->apply_schema(schema); !applied)
        return std::unexpected(applied.error());
    return std::make_unique<PostgresRoomRelay>(address, std::move(pool));
}

} // namespace nox::service
