#include "http/access_log.hpp"

#include "support/json_text.hpp"
#include "support/timestamp.hpp"

#include <fmt/format.h>

namespace nox::service {

AccessLog::~AccessLog() {
    if (out_)
        std::fflush(out_);
}

void AccessLog::record(const Entry& entry) {
    if (!out_)
        return;
    std::string line = "{\"bytes\":" + std::to_string(entry.bytes) + ",\"client\":";
    append_json_string(line, entry.client);
    line += ",\"event\":\"request\",\"method\":";
    append_json_string(line, entry.method);
    line += fmt::format(",\"ms\":{:.3f},\"path\":",
                        std::chrono::duration<double, std::milli>(entry.took).count());
    append_json_string(line, entry.target);
    line += ",\"request_id\":";
    append_json_string(line, entry.request_id);
    line += ",\"status\":" + std::to_string(entry.status) + ",\"time\":";
    append_json_string(line, timestamp_now());
    line += "}\n";
    std::fwrite(line.data(), 1, line.size(), out_);
}

} // namespace nox::service
