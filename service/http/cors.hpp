#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nox::service {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Cross-origin rules: the app's own origins may call every path with credentials; public
// pictures and data files may be read (pixels included) by any page.
class CorsPolicy {
  public:
    explicit CorsPolicy(std::vector<std::string> allowed_origins)
        : allowed_(std::move(allowed_origins)) {}

    bool allows(std::string_view origin) const;

    // Headers for an answer to a request from `origin` (empty when it sent none).
    HeaderList answer_headers(std::string_view origin, bool open_to_every_origin) const;

    // Headers for a preflight; nothing when the origin may not call, or asks for a header or
    // method the service does not take.
    HeaderList preflight_headers(std::string_view origin, std::string_view method,
                                 std::string_view requested_headers,
                                 bool open_to_every_origin) const;

  private:
    std::vector<std::string> allowed_;
};

} // namespace nox::service
