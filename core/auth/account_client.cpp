/*
 * Builds the HTTP side of every account exchange. create reads the base URL anew on each call and
 * refuses it unless it is HTTPS or plain HTTP to loopback. send joins the base URL and path, adds
 * the JSON headers and the optional bearer token, and hands the request with its time-out to
 * perform_http. status_text and json_body turn a reply into the texts and values that callers
 * check.
 */
#include "auth/account_client.hpp"

#include "support/ascii.hpp"

#include <boost/beast/http/status.hpp>
#include <boost/json/parse.hpp>
#include <cstdlib>

namespace nox::auth {

namespace {

constexpr long timeout_ms = 12'000;

// The host part of "http://host:port/...", without the port.
std::string_view host_of(std::string_view rest) {
    // The host ends at the first path, query or fragment sign. A bracketed IPv6 host keeps its
    // brackets, and an unclosed "[" makes npos + 1 wrap to 0, giving an empty host that is
    // refused.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (rest.starts_with("["))
        return rest.substr(0, rest.find(']') + 1);
    return rest.substr(0, rest.find(':'));
}

} // namespace

std::string account_base_url() {
    const char* value = std::getenv("NOX_API_URL");
    std::string url = value && *value ? value : NOX_BUILD_API_URL;
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

bool acceptable_base_url(std::string_view base_url) {
    const std::string lower = ascii_lower(base_url);
    if (lower.starts_with("https://"))
        return lower.size() > 8;
    constexpr std::string_view http = "http://";
    if (!lower.starts_with(http))
        return false;
    const auto host = host_of(std::string_view(lower).substr(http.size()));
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

std::string status_text(long status) {
    const auto reason =
        boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(status));
    // Beast also names nginx's 444 and 499 and the unofficial 599, which have no standard phrase.
    const bool unofficial = status == 444 || status == 499 || status == 599;
    // For example, 500 gives "500 Internal Server Error", while 299 and 599 both get "<unknown
    // status code>".
    if (status < 100 || status > 999 || unofficial || reason == "<unknown-status>")
        return std::to_string(status) + " <unknown status code>";
    return std::to_string(status) + " " + std::string(reason);
}

std::expected<boost::json::value, std::string> json_body(const ServiceReply& reply) {
    boost::system::error_code error;
    auto value = boost::json::parse(reply.body, error);
    if (error)
        return std::unexpected(error.message());
    return value;
}

std::expected<AccountClient, std::string> AccountClient::create() {
    auto base_url = account_base_url();
    if (!acceptable_base_url(base_url))
        return std::unexpected("The account service address must use HTTPS (plain HTTP is "
                               "allowed only to this computer): " +
                               base_url);
    return AccountClient(std::move(base_url));
}

std::expected<ServiceReply, std::string>
AccountClient::send(std::string_view method, std::string_view path,
                    const std::optional<std::string>& token,
                    const std::optional<std::string>& body) {
    HttpRequest request{std::string(method),
                        base_url_ + std::string(path),
                        {"Accept: application/json"},
                        body,
                        timeout_ms};
    // No body, no content type.
    request.headers.emplace_back(body ? "Content-Type: application/json" : "Content-Type:");
    if (token)
        request.headers.push_back("Authorization: Bearer " + *token);
    return perform_http(request);
}

} // namespace nox::auth
