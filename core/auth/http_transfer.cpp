#include "auth/http_transfer.hpp"

#include "platform/program_library.hpp"

namespace nox::auth {

namespace {

std::expected<const HttpTransferModule*, std::string> load_http_transfer() {
    const auto entry = platform::program_library_entry(http_transfer_file, http_transfer_entry);
    if (!entry)
        return std::unexpected("cannot create the HTTP client: " + entry.error());
    return reinterpret_cast<const HttpTransferModule* (*)()>(*entry)();
}

} // namespace

std::expected<ServiceReply, std::string> perform_http(const HttpRequest& request) {
    static const auto module = load_http_transfer();
    if (!module)
        return std::unexpected(module.error());
    return (*module)->perform(request);
}

} // namespace nox::auth
