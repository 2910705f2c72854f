#pragma once

#include "auth/http_transfer.hpp"

#include <boost/json/value.hpp>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace nox::auth {

// The account service's base URL: "NOX_API_URL" when set, else the build setting; every
// trailing "/" removed. Read each time, so a changed environment takes effect at once.
std::string account_base_url();

// Whether a base URL may carry passwords and tokens: HTTPS, or plain HTTP to this machine's
// loopback (the embedded service).
bool acceptable_base_url(std::string_view base_url);

// "500 Internal Server Error"; a code without a standard phrase gets "<unknown status code>".
std::string status_text(long status);

// The answer's body as JSON, or the parser's complaint.
std::expected<boost::json::value, std::string> json_body(const ServiceReply& reply);

// One HTTP client for one command: no state is kept between commands. 12 seconds per request.
class AccountClient {
  public:
    // Refuses a base URL that is neither HTTPS nor loopback HTTP, before anything is sent.
    static std::expected<AccountClient, std::string> create();

    // Sends `method` to base URL + `path`, with the bearer token and the JSON body when given.
    // A transport failure (no connection, time-out, TLS) is its text.
    std::expected<ServiceReply, std::string> send(std::string_view method, std::string_view path,
                                                  const std::optional<std::string>& token,
                                                  const std::optional<std::string>& body);

  private:
    explicit AccountClient(std::string base_url) : base_url_(std::move(base_url)) {}
    std::string base_url_;
};

} // namespace nox::auth
