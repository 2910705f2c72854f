#pragma once

#include "http/answer.hpp"
#include "http/websocket.hpp"

#include <boost/beast/http/verb.hpp>
#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nox::service {

namespace http_verb = boost::beast::http;

// Who may call a path. Authenticated paths go through the server's authenticator.
enum class Access { anyone, session, admin };

// The caller an authenticator vouched for.
struct Principal {
    std::string user_id;
    std::string role;
};

struct Request {
    http_verb::verb method = http_verb::verb::get;
    std::string path;                              // the path as sent, without the query
    std::map<std::string, std::string> query;      // decoded query parameters (last one wins)
    std::map<std::string, std::string> parameters; // the pattern's {name} segments, decoded
    std::string body;
    std::string request_id;
    std::string client; // the peer's address
    std::string authorization;
    std::optional<Principal> principal;

    // The query parameter, or `fallback` when absent.
    std::string query_or(const std::string& name, std::string fallback = {}) const;
};

using Handler = std::function<std::expected<Answer, HttpError>(const Request&)>;

// A handler that answers later, from any thread, so that slow work (password hashing) does not
// hold up the I/O thread and the other connections on it. It calls the reply once.
using Reply = std::function<void(std::expected<Answer, HttpError>)>;
using DeferredHandler = std::function<void(Request, Reply)>;

struct Route {
    http_verb::verb method = http_verb::verb::get;
    std::string pattern; // "/v1/knowledge/maps/{name}/svg"
    Access access = Access::anyone;
    // Public pictures and data files any page may read (pixels included).
    bool open_to_every_origin = false;
    Handler handler;
    DeferredHandler deferred_handler = {}; // instead of `handler`
    // The largest request body the route reads; 0 for the server's limit.
    std::size_t body_bytes = 0;
};

// A path that takes WebSocket connections (GET with an upgrade); plain requests to it get 426.
struct WebSocketRoute {
    std::string pattern; // "/v1/squads/{lobby}/ws"
    Access access = Access::anyone;
    WebSocketHandler handler;
};

// Checks the credentials of a request for `access`; answers the principal or the refusal
// (401 without or with a bad session, 403 for a role not permitted).
using Authenticator = std::function<std::expected<Principal, HttpError>(const Request&, Access)>;

// The table of paths: each declared once with its method, pattern and handler.
class Router {
  public:
    void add(Route route);
    void add(WebSocketRoute route);

    struct Match {
        const Route* route = nullptr;
        std::map<std::string, std::string> parameters;
        bool path_known = false; // some route has this path, maybe with another method
    };
    Match find(http_verb::verb method, std::string_view path) const;

    struct WebSocketMatch {
        const WebSocketRoute* route = nullptr;
        std::map<std::string, std::string> parameters;
    };
    WebSocketMatch find_websocket(std::string_view path) const;

  private:
    template <class RouteType> struct Compiled {
        RouteType route;
        std::vector<std::string> segments;
    };
    std::vector<Compiled<Route>> routes_;
    std::vector<Compiled<WebSocketRoute>> websocket_routes_;
};

// Percent-decoding ("+" stays a plus in paths, becomes a space in queries); nothing on bad escapes.
std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space);

// "a=1&b=x%20y" -> {a: "1", b: "x y"}; malformed pairs are skipped.
std::map<std::string, std::string> parse_query(std::string_view query);

} // namespace nox::service
