// Figures of the local state store: storage_set of a journal of about 2 MB (400 sessions of
// 9 raids) with its rebuild and commit, storage_get of it, and sync_outbox_enqueue of 500
// mutations. Target: the journal write under 15 ms.
#include "persistence/journal_tables.hpp"
#include "persistence/key_value.hpp"
#include "persistence/outbox.hpp"
#include "support/json_reader.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <functional>
#include <vector>

namespace fs = std::filesystem;
using namespace nox::persistence;
using Clock = std::chrono::steady_clock;

namespace {

// Formats two integers in the grouping of a UUID, with fixed '4' and '8' digits. The last group is
// a * 1000003 + b, which differs for each pair while b stays below 1000003, as every call here
// keeps it.
std::string uuid(int a, int b) {
    return fmt::format("{:08x}-{:04x}-4{:03x}-8{:03x}-{:012x}", a * 7919 + b, a % 65536, b % 4096,
                       (a + b) % 4096, a * 1000003L + b);
}

// Every field is computed from s and r, so each run builds the same text. For example, s = 1 and r
// = 3 give (s + r) % 4 == 0, so that raid is "killed" and has a killer, while other raids have
// null.
std::string raid_text(std::string_view id, int s, int r, std::size_t note_length) {
    static const char* maps[] = {"Таможня", "Лес",           "Берег", "Развязка",    "Резерв",
                                 "Маяк",    "Улицы Таркова", "Завод", "Лаборатория", "Эпицентр"};
    const bool died = (s + r) % 4 == 0;
    return fmt::format(
        R"({{"id":"{}","map":"{}","startedAt":"2025-03-{:02}T{:02}:{:02}:00.000Z","durationSec":{},)"
        R"("result":"{}","pmcKills":{},"aiKills":{},"experience":{},"lootValue":{},"dataQuality":"{}",)"
        R"("killer":{},"loadout":{{"primary":"M4A1 {}","armor":"Class {} plate carrier","backpack":)"
        R"("Pilgrim tourist backpack","value":{},"note":"{}"}}}})",
        id, maps[(s + r) % 10], 1 + s % 28, r % 24, (s * 7) % 60, 600 + 97 * r,
        died ? "killed" : "survived", r % 3, (s + r) % 9, 4000 + 131 * r + s,
        25000 + 9731 * r + 17 * s, r % 2 ? "ocr" : "manual", died ? "\"Tagilla\"" : "null", r,
        3 + r % 4, 150000 + 1000 * r, std::string(note_length, 'n'));
}

// A journal of the interface's form: `sessions` finished sessions of `raids_per_session` raids,
// an active session with `active_raids` raids and 500 encounters; `generation` changes every id.
// Raids carry a loadout note the core does not read, so that 400 sessions of 9 raids come to
// about 2 MB.
std::string build_journal(int sessions, int raids_per_session, std::size_t note_length,
                          int active_raids = 0, int generation = 0) {
    // salt adds 100000 per generation to the first uuid argument, so generation 1 renames every
    // session, raid and encounter while sizes and other fields stay the same.
    const int salt = generation * 100000;
    std::string history;
    for (int s = 0; s < sessions; ++s) {
        std::string raids;
        for (int r = 0; r < raids_per_session; ++r)
            raids += (r ? "," : "") + raid_text(uuid(salt + s, r), s, r, note_length);
        // Offset 0 gives profileStart and offset 1 gives profileEnd, which are slightly larger
        // figures of the same day.
        const auto profile = [&](int offset) {
            return fmt::format(
                R"({{"capturedAt":"2025-03-{:02}T08:00:00.000Z","kd":{},"pmcKills":{},"deaths":{},)"
                R"("survivalRate":{},"level":{},"prestige":1}})",
                1 + s % 28, 1.5 + s * 0.01 + offset * 0.003, 900 + s + offset, 600 + s,
                61.25 + offset * 0.1, 30 + s / 10 + offset);
        };
        // Each session after the first is prefixed with a comma, so the concatenation is a valid
        // JSON array body.
        history += fmt::format(
            R"({}{{"id":"{}","startedAt":"2025-03-{:02}T08:00:00.000Z",)"
            R"("endedAt":"2025-03-{:02}T13:00:00.000Z","profileStart":{},)"
            R"("profileStartQuality":"ocr","profileEnd":{},"profileEndQuality":"estimated",)"
            R"("raids":[{}]}})",
            s ? "," : "", uuid(salt + s, 999), 1 + s % 28, 1 + s % 28, profile(0), profile(1),
            raids);
    }
    // activeSession stays JSON null unless active_raids is positive.
    std::string active = "null";
    if (active_raids > 0) {
        std::string raids;
        for (int r = 0; r < active_raids; ++r)
            raids += (r ? "," : "") + raid_text(uuid(salt + 9999, r), 1, r, note_length);
        active = fmt::format(R"({{"id":"{}","startedAt":"2025-03-29T08:00:00.000Z",)"
                             R"("profileStart":{{"capturedAt":"2025-03-29T08:00:00.000Z","kd":1.5,)"
                             R"("pmcKills":0,"deaths":0,"survivalRate":0,"level":1,"prestige":0}},)"
                             R"("profileStartQuality":"unknown","raids":[{}]}})",
                             uuid(salt + 9999, 999), raids);
    }
    std::string encounters;
    for (int e = 0; e < 500; ++e)
        encounters += fmt::format(
            R"({}{{"id":"{}","nickname":"Rival{}","outcome":"eliminated",)"
            R"("observedAt":"2025-03-01T10:00:00.000Z","level":{},"prestige":1,"faction":"BEAR",)"
            R"("weapon":"AK-74M","confidence":{},"source":"dogtag"}})",
            e ? "," : "", uuid(salt + e, 5000), e, 10 + e % 60, 50 + e % 50);
    // Wraps history, the active session and encounters in a state object next to "version":1.
    return fmt::format(
        R"({{"state":{{"history":[{}],"activeSession":{},"encounters":[{}]}},"version":1}})",
        history, active, encounters);
}

// All four are milliseconds: wall time min, median and max, and the median of thread CPU time.
struct Figures {
    double min, median, max, cpu_median;
};

// Counts CPU time of the calling thread only, so time spent by other threads or processes is left
// out.
double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Wall time of `body` (and its CPU time, which a busy machine disturbs less); `setup` runs
// before each timed call and is not counted.
Figures measure(int runs, const std::function<void()>& body,
                const std::function<void()>& setup = {}) {
    // runs must be at least 1, since the figures read front(), back() and the middle element.
    std::vector<double> times, cpu;
    for (int i = 0; i < runs; ++i) {
        if (setup)
            setup();
        const double cpu_start = thread_cpu_ms();
        const auto start = Clock::now();
        body();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        cpu.push_back(thread_cpu_ms() - cpu_start);
    }
    // After sorting, index size / 2 is the median. For 30 runs it is element 15, the upper of the
    // two middle values.
    std::ranges::sort(times);
    std::ranges::sort(cpu);
    return {times.front(), times[times.size() / 2], times.back(), cpu[cpu.size() / 2]};
}

void print(std::string_view what, const Figures& f) {
    fmt::print("{:<62} median {:7.2f} ms  min {:7.2f}  max {:7.2f}  (cpu {:6.2f})\n", what,
               f.median, f.min, f.max, f.cpu_median);
}

// Ends the whole process with status 1 at the first failed step, printing which step failed.
void require(bool ok, std::string_view what) {
    if (!ok) {
        fmt::print(stderr, "failed: {}\n", what);
        std::exit(1);
    }
}

} // namespace

int main() {
    // The process id keeps concurrent runs from sharing a folder or database.
    const auto folder =
        fs::temp_directory_path() / fmt::format("nox-storage-benchmark-{}", ::getpid());
    fs::create_directories(folder);
    {
        auto opened = Database::open(folder / database_file_name);
        require(opened.has_value(), "open");
        Database& database = **opened;

        // 400 sessions of 9 raids with a 95-byte note each, which comes to about 2 MB.
        const std::string journal = build_journal(400, 9, 95);
        require(journal.size() <= max_storage_value_bytes, "the journal fits the value limit");
        fmt::print("journal: {} bytes, 400 sessions of 9 raids, 500 encounters\n", journal.size());
        // The same journal with 1, 2, ... raids in an active session, and with every id new.
        std::vector<std::string> growing;
        // 31 journals are built for 30 timed writes. at() throws rather than reading past the end,
        // and back() is the largest one, checked against the limit.
        for (int raids = 1; raids <= 31; ++raids)
            growing.push_back(build_journal(400, 9, 95, raids));
        const std::string renamed = build_journal(400, 9, 95, 0, 1);
        require(growing.back().size() <= max_storage_value_bytes, "the journals fit the limit");

        // The store keeps its parse memory between calls; so does this measure.
        std::vector<unsigned char> scratch(16u << 20);
        print("value rules of the journal (parse, outline)", measure(30, [&] {
                  // The arena lives only for one iteration, so each check starts with the whole
                  // buffer free.
                  boost::json::monotonic_resource arena(scratch.data(), scratch.size());
                  require(check_storage_value(journal_key, journal, &arena).has_value(), "rules");
              }));
        // This first write fills the journal tables, so the rebuild timings below compare against
        // existing rows.
        require(storage_set(database, journal_key, journal).has_value(), "first journal write");
        // The text is parsed once, outside the timed body. The parse result lives in the arena,
        // which stays alive until measure returns.
        const auto rebuild_alone = [&](const std::string& text) {
            boost::json::monotonic_resource arena(scratch.data(), scratch.size());
            const auto parsed = check_storage_value(journal_key, text, &arena);
            return measure(20, [&] {
                auto rebuilt = database.locked(
                    [&](Connection& connection) -> std::expected<void, std::string> {
                        // The transaction is rolled back when it goes out of scope, so each run
                        // starts from the tables of the first write and does the same work.
                        auto transaction = connection.begin(); // rolled back at the end
                        return rebuild_journal_tables(connection, *parsed);
                    });
                require(rebuilt.has_value(), "rebuild");
            });
        };
        print("rebuild alone, rows unchanged", rebuild_alone(journal));
        print("rebuild alone, every row replaced", rebuild_alone(renamed));

        print("storage_set nox-journal-v1, the same text again", measure(30, [&] {
                  require(storage_set(database, journal_key, journal).has_value(), "journal write");
              }));
        std::size_t next = 0;
        // next rises from 0, so each run stores a journal with one more active raid than the
        // previous run.
        print("storage_set nox-journal-v1, one raid added each time", measure(30, [&] {
                  require(storage_set(database, journal_key, growing.at(next++)).has_value(),
                          "journal write");
              }));
        int flip = 0;
        // flip starts at 0, which picks renamed. Runs then alternate between generations, so every
        // id differs from the stored one each time.
        print("storage_set nox-journal-v1, every row replaced each time", measure(20, [&] {
                  const auto& text = flip++ % 2 ? journal : renamed;
                  require(storage_set(database, journal_key, text).has_value(), "journal write");
              }));
        print("storage_get nox-journal-v1", measure(100, [&] {
                  auto got = storage_get(database, journal_key);
                  // Checks that the call succeeded, that a value was found, and that its length
                  // equals the written journal.
                  require(got && *got && (*got)->size() == journal.size(), "journal read");
              }));

        // Mutations alternate between two domains by parity, and each has its own id and entity.
        boost::json::array mutations;
        for (int i = 0; i < 500; ++i)
            mutations.push_back(boost::json::object{
                {"mutation_id", uuid(i, 77)},
                {"domain", i % 2 ? "quest-progress" : "planning"},
                {"entity_id", fmt::format("entity-{}", i)},
                {"base_revision", i},
                {"value",
                 boost::json::object{{"status", "completed"},
                                     {"updatedAt", "2025-03-01T10:00:00.000Z"},
                                     {"objectives", boost::json::object{{"a", true}, {"b", 3}}}}}});
        // The ids are kept apart so the setup step can acknowledge the whole batch.
        std::vector<std::string> ids;
        for (const auto& m : mutations)
            ids.emplace_back(m.at("mutation_id").as_string());
        // Acknowledging the batch before each timed run, and outside the timing, is what lets
        // every enqueue start with these ids absent from the outbox.
        print("sync_outbox_enqueue of 500 mutations into an empty outbox",
              measure(
                  10,
                  [&] { require(sync_outbox_enqueue(database, mutations).has_value(), "enqueue"); },
                  [&] {
                      require(sync_outbox_acknowledge(database, ids).has_value(), "acknowledge");
                  }));
        // Without a setup step, the 500 mutations from the last run above are still queued, so
        // each run replaces them.
        print("sync_outbox_enqueue of 500 mutations replacing 500 queued", measure(10, [&] {
                  require(sync_outbox_enqueue(database, mutations).has_value(), "enqueue");
              }));
        print("sync_outbox_list of 500",
              measure(20, [&] { require(sync_outbox_list(database, 500).has_value(), "list"); }));
    }
    // The error_code overload keeps a failed removal from throwing at exit.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
