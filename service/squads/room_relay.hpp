#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace nox::service {

// Carries room events between the service instances that share one database, so that members
// of one room connected to different instances see each other. Events are JSON texts; an
// instance never receives its own.
class RoomRelay {
  public:
    // An event from another instance; an empty text after the relay lost and regained its
    // subscription, when events may have been missed.
    using Receiver = std::function<void(const std::string& event)>;

    virtual ~RoomRelay() = default;

    // This instance's name, unique among the instances.
    virtual const std::string& instance() const = 0;
    // Begins delivering to `receiver`, on a thread of the relay.
    virtual void start(Receiver receiver) = 0;
    // Ends the delivery; events published later are dropped.
    virtual void stop() = 0;
    // Queues `event` for the other instances and returns at once; events go out in order.
    virtual void publish(std::string event) = 0;
};

class PgPool;
// The relay through PostgreSQL's LISTEN/NOTIFY on `address`, with `pool` for the NOTIFYs and
// for the rows that carry events too large for a notification.
std::expected<std::unique_ptr<RoomRelay>, std::string>
open_postgres_room_relay(const std::string& address, std::shared_ptr<PgPool> pool);

} // namespace nox::service
