// The HTTP library's one exported symbol: exchanges through libcurl.
#include "auth/http_transfer.hpp"

#include <curl/curl.h>
#include <memory>

namespace nox::auth {
namespace {

// These deleters release the easy handle and the header list on every return path.
struct EasyCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// libcurl's write callback appends each chunk to the std::string given as WRITEDATA; returning any
// count other than size * count would make libcurl abort the transfer.
size_t append_body(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

std::expected<ServiceReply, std::string> perform(const HttpRequest& request) {
    std::unique_ptr<CURL, EasyCleanup> curl(curl_easy_init());
    if (!curl)
        return std::unexpected("cannot create the HTTP client");
    std::unique_ptr<curl_slist, ListFree> headers;
    // release hands the current list to curl_slist_append, which returns the extended list, and
    // the unique_ptr then owns it again.
    for (const auto& header : request.headers)
        headers.reset(curl_slist_append(headers.release(), header.c_str()));

    ServiceReply reply;
    char error_text[CURL_ERROR_SIZE] = {};
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.method == "GET")
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    if (request.body) {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body->data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body->size()));
    } else if (request.method == "POST" || request.method == "PUT") {
        // A POST or PUT with no body still sends an empty body of length zero.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
    }
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, request.timeout_ms);
    // NOSIGNAL stops libcurl from using signals for its time-outs, which matters when transfers
    // run on several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed, but only to HTTPS; curl keeps the token from other hosts.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // An empty string asks for every encoding libcurl supports, and libcurl decodes the body
    // before append_body sees it.
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &append_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
    const CURLcode done = curl_easy_perform(handle);
    // The error buffer's text is preferred when libcurl filled it; otherwise the generic text for
    // the code is used. A non-2xx status is not a failure at this level.
    if (done != CURLE_OK)
        return std::unexpected(*error_text ? std::string(error_text)
                                           : std::string(curl_easy_strerror(done)));
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}

constexpr HttpTransferModule table{.perform = &perform};

} // namespace
} // namespace nox::auth

extern "C" __attribute__((visibility("default"))) const nox::auth::HttpTransferModule*
nox_http_transfer_module() {
    return &nox::auth::table;
}
