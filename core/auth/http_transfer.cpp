/*
 * Loads the HTTP library's function table once, on the first call, and hands each request to its
 * perform. If loading fails, every later call reports that same failure.
 */
#include "auth/http_transfer.hpp"

#include "platform/program_library.hpp"

namespace nox::auth {

std::expected<ServiceReply, std::string> perform_http(const HttpRequest& request) {
    static const auto module = platform::program_library_table<HttpTransferModule>(
        http_transfer_file, http_transfer_entry);
    if (!module)
        return std::unexpected("cannot create the HTTP client: " + module.error());
    return (*module)->perform(request);
}

} // namespace nox::auth
