/*
 * value_for builds the text of one key at one generation, and records_for gathers all five keys of
 * a generation into one map, the argument the durability child passes to storage_import.
 */
#pragma once

// The stores that the durability child writes, one text per key and generation, so that the
// test can tell which generation each key holds after the child was killed.
#include <fmt/format.h>
#include <map>
#include <string>

namespace nox::persistence::durability {

inline const char* const keys[] = {"nox-preferences-v1", "nox-preparation-needs-v1",
                                   "nox-operations-v1", "nox-inventory-accounting-v1",
                                   "nox-journal-v1"};

inline std::string value_for(std::string_view key, long generation) {
    // The journal holds 60 sessions of 9 raids each; every id embeds generation, session and raid,
    // and profileStart holds the generation, which the test reads back from the sessions table.
    if (key == "nox-journal-v1") {
        std::string history;
        for (int s = 0; s < 60; ++s) {
            std::string raids;
            for (int r = 0; r < 9; ++r)
                raids += fmt::format(
                    R"({}{{"id":"g{}-s{}-r{}","map":"customs","startedAt":"2025-03-01T10:00:00.000Z",)"
                    R"("durationSec":{},"result":"survived","pmcKills":1,"aiKills":2,"experience":3000,)"
                    R"("lootValue":{},"dataQuality":"ocr","killer":null}})",
                    r ? "," : "", generation, s, r, 600 + r, generation * 1000 + r);
            history +=
                fmt::format(R"({}{{"id":"g{}-s{}","startedAt":"t","endedAt":"t","profileStart":)"
                            R"({{"generation":{}}},"profileEnd":null,"raids":[{}]}})",
                            s ? "," : "", generation, s, generation, raids);
        }
        return fmt::format(
            R"({{"state":{{"history":[{}],"activeSession":null,"encounters":[]}},"version":1}})",
            history);
    }
    // Other keys get 1,500,000 copies of one letter chosen by generation modulo 26, for example
    // 'b' for generation 27; the generation number in the text keeps generations 26 apart
    // distinct.
    const char fill = static_cast<char>('a' + generation % 26);
    return fmt::format(R"({{"state":{{"generation":{},"key":"{}","pad":"{}"}},"version":1}})",
                       generation, key, std::string(1'500'000, fill));
}

inline std::map<std::string, std::string> records_for(long generation) {
    std::map<std::string, std::string> records;
    for (const char* key : keys)
        records.emplace(key, value_for(key, generation));
    return records;
}

} // namespace nox::persistence::durability
