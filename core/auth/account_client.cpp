#include "auth/account_client.hpp"

#include "support/ascii.hpp"

#include <boost/beast/http/status.hpp>
#include <boost/json/parse.hpp>
#include <cstdlib>
#include <curl/curl.h>
#include <memory>

namespace nox::auth {

namespace {

constexpr long timeout_ms = 12'000;

struct EasyCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

size_t append_body(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// The host part of "http://host:port/...", without the port.
std::string_view host_of(std::string_view rest) {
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
    std::unique_ptr<CURL, EasyCleanup> curl(curl_easy_init());
    if (!curl)
        return std::unexpected("cannot create the HTTP client");
    const std::string url = base_url_ + std::string(path);
    const std::string method_text(method);
    std::unique_ptr<curl_slist, ListFree> headers;
    auto add_header = [&headers](const std::string& header) {
        headers.reset(curl_slist_append(headers.release(), header.c_str()));
    };
    add_header("Accept: application/json");
    if (body)
        add_header("Content-Type: application/json");
    else
        add_header("Content-Type:"); // no body, no content type
    if (token)
        add_header("Authorization: Bearer " + *token);

    ServiceReply reply;
    char error_text[CURL_ERROR_SIZE] = {};
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method_text.c_str());
    if (method_text == "GET")
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    if (body) {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body->data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(body->size()));
    } else if (method_text == "POST" || method_text == "PUT") {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
    }
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, timeout_ms);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed, but only to HTTPS; curl keeps the token from other hosts.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &append_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
    const CURLcode done = curl_easy_perform(handle);
    if (done != CURLE_OK)
        return std::unexpected(*error_text ? std::string(error_text)
                                           : std::string(curl_easy_strerror(done)));
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}

} // namespace nox::auth
