#include "persistence/journal_tables.hpp"

#include "support/json_reader.hpp"
#include "support/json_text.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <unordered_map>
#include <variant>
#include <vector>

namespace nox::persistence {

// The journal rule empties the three tables and inserts every row again, inside the writing
// transaction. A journal write usually changes a raid or two of thousands, and deleting and
// inserting every row is most of the write's cost, so the rebuild here reaches the same rows
// by difference: it first reads the whole journal into rows, failing exactly where and as the
// inserts would (a required member: "missing <name>"; an id met twice: SQLite's unique-
// constraint text), then compares them with the rows in the tables and writes only what
// differs; when most rows differ it empties the tables and inserts every row, as the rule
// says. Either way the tables end holding exactly the rows that emptying and inserting leave.

namespace {

using Error = std::unexpected<std::string>;

// A column value: SQL NULL, an integer or a text (a view of the parsed journal or of a
// compact profile text kept by JournalRows).
using Cell = std::variant<std::monostate, std::int64_t, std::string_view>;
constexpr std::size_t max_columns = 12;
using Row = std::array<Cell, max_columns>;

struct Table {
    std::string_view name;
    int columns;
    std::string_view select, insert, update, remove;
};

constexpr Table sessions_table{
    "sessions",
    6,
    "SELECT rowid,* FROM sessions",
    "INSERT INTO sessions VALUES(?1,?2,?3,?4,?5,?6)",
    "UPDATE sessions SET started_at=?2,ended_at=?3,is_active=?4,profile_start=?5,profile_end=?6 "
    "WHERE id=?1",
    "DELETE FROM sessions WHERE rowid=?1"};
constexpr Table raids_table{
    "raids",
    12,
    "SELECT rowid,* FROM raids",
    "INSERT INTO raids VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12)",
    "UPDATE raids SET session_id=?2,map=?3,started_at=?4,duration_sec=?5,result=?6,pmc_kills=?7,"
    "ai_kills=?8,experience=?9,loot_value=?10,data_quality=?11,killer=?12 WHERE id=?1",
    "DELETE FROM raids WHERE rowid=?1"};
constexpr Table encounters_table{
    "encounters",
    11,
    "SELECT rowid,* FROM encounters",
    "INSERT INTO encounters VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11)",
    "UPDATE encounters SET nickname=?2,outcome=?3,observed_at=?4,level=?5,prestige=?6,faction=?7,"
    "weapon=?8,killer_nickname=?9,confidence=?10,source=?11 WHERE id=?1",
    "DELETE FROM encounters WHERE rowid=?1"};

// The rows one table must hold, in the order the inserts would run, keyed by id (column 0).
class TableRows {
  public:
    explicit TableRows(const Table& table) : table_(table) {}

    void reserve(std::size_t rows) {
        rows_.reserve(rows);
        index_.reserve(rows);
    }

    // Adds a row; a second row with the same id fails as the insert would.
    std::expected<void, std::string> add(const Row& row) {
        const auto id = std::get<std::string_view>(row[0]);
        if (!index_.emplace(id, rows_.size()).second)
            return Error("UNIQUE constraint failed: " + std::string(table_.name) + ".id");
        rows_.push_back(row);
        return {};
    }

    // Compares the table with these rows: which rows are stored as they are, stored with
    // other values or missing, and which stored rows are not among them.
    std::expected<void, std::string> compare(Connection& connection) {
        state_.assign(rows_.size(), missing_row);
        obsolete_.clear();
        stored_ = 0;
        auto select = connection.prepare(table_.select);
        if (!select)
            return Error(std::move(select.error()));
        for (;;) {
            auto row = select->step();
            if (!row)
                return Error(std::move(row.error()));
            if (!*row)
                return {};
            ++stored_;
            // Column 0 is the rowid, then the table's columns.
            const auto found =
                select->column_is_text(1) ? index_.find(select->column_text(1)) : index_.end();
            if (found == index_.end())
                obsolete_.push_back(select->column_int64(0));
            else
                state_[found->second] =
                    same(*select, rows_[found->second]) ? same_row : changed_row;
        }
    }

    // Statements the difference takes, and the ones emptying and refilling the table takes.
    std::size_t difference_cost() const {
        return obsolete_.size() + static_cast<std::size_t>(std::ranges::count_if(
                                      state_, [](char s) { return s != same_row; }));
    }
    std::size_t refill_cost() const { return stored_ + rows_.size(); }

    // Updates the changed rows and inserts the missing ones (every row after an emptying).
    std::expected<void, std::string> write(Connection& connection, bool every_row) {
        auto insert = connection.prepare(table_.insert);
        if (!insert)
            return Error(std::move(insert.error()));
        auto update = connection.prepare(table_.update);
        if (!update)
            return Error(std::move(update.error()));
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (!every_row && state_[i] == same_row)
                continue;
            auto& statement = every_row || state_[i] == missing_row ? *insert : *update;
            bind(statement, rows_[i]);
            auto written = statement.run();
            statement.reset();
            if (!written)
                return Error(std::move(written.error()));
        }
        return {};
    }

    // Deletes the stored rows that are not among these rows.
    std::expected<void, std::string> delete_obsolete(Connection& connection) {
        if (obsolete_.empty())
            return {};
        auto statement = connection.prepare(table_.remove);
        if (!statement)
            return Error(std::move(statement.error()));
        for (const auto rowid : obsolete_) {
            auto deleted = statement->bind(1, rowid).run();
            statement->reset();
            if (!deleted)
                return deleted;
        }
        return {};
    }

    const Table& table() const { return table_; }

  private:
    static constexpr char missing_row = 0, same_row = 1, changed_row = 2;

    // Whether the stored row (rowid first) holds exactly `row`'s values.
    bool same(const Statement& stored, const Row& row) const {
        for (int column = 1; column < table_.columns; ++column) {
            const auto& cell = row[column];
            const int at = column + 1;
            if (std::holds_alternative<std::monostate>(cell)) {
                if (!stored.column_is_null(at))
                    return false;
            } else if (const auto* number = std::get_if<std::int64_t>(&cell)) {
                if (!stored.column_is_integer(at) || stored.column_int64(at) != *number)
                    return false;
            } else if (!stored.column_is_text(at) ||
                       stored.column_text(at) != std::get<std::string_view>(cell)) {
                return false;
            }
        }
        return true;
    }

    void bind(Statement& statement, const Row& row) const {
        for (int column = 0; column < table_.columns; ++column) {
            const auto& cell = row[column];
            if (const auto* number = std::get_if<std::int64_t>(&cell))
                statement.bind(column + 1, *number);
            else if (const auto* text = std::get_if<std::string_view>(&cell))
                statement.bind(column + 1, *text);
            else
                statement.bind_null(column + 1);
        }
    }

    const Table& table_;
    std::vector<Row> rows_;
    std::unordered_map<std::string_view, std::size_t> index_;
    std::vector<char> state_;            // per row: missing, same or changed
    std::vector<std::int64_t> obsolete_; // rowids of stored rows not among the rows
    std::size_t stored_ = 0;
};

Error missing(std::string_view name) {
    return Error("missing " + std::string(name));
}

const json::value* find(const json::value& object, std::string_view name) {
    const auto* as_object = object.if_object();
    return as_object ? as_object->if_contains(name) : nullptr;
}

// text: a JSON string, stored as received.
std::expected<Cell, std::string> required_text(const json::value& object, std::string_view name) {
    const auto* found = find(object, name);
    if (!found || !found->is_string())
        return missing(name);
    const auto& text = found->get_string();
    return std::string_view(text.data(), text.size());
}

Cell optional_text(const json::value& object, std::string_view name) {
    const auto* found = find(object, name);
    if (!found || !found->is_string())
        return {};
    const auto& text = found->get_string();
    return std::string_view(text.data(), text.size());
}

// integer: a number written without fraction or exponent that fits a signed 64-bit integer.
// The reader gives exactly those the int64 kind; larger ones are uint64, others double.
Cell optional_integer(const json::value& object, std::string_view name) {
    const auto* found = find(object, name);
    if (!found || !found->is_int64())
        return {};
    return found->get_int64();
}

std::expected<Cell, std::string> required_integer(const json::value& object,
                                                  std::string_view name) {
    auto number = optional_integer(object, name);
    if (std::holds_alternative<std::monostate>(number))
        return missing(name);
    return number;
}

#define NOX_READ(row, column, expression)                                                          \
    if (auto cell = (expression); !cell)                                                           \
        return Error(std::move(cell.error()));                                                     \
    else                                                                                           \
        row[column] = *cell;

// The rows of the journal, read in the order the rebuild defines.
class JournalRows {
  public:
    std::expected<void, std::string> add_session(const json::value& session, bool active) {
        const auto* profile_start = find(session, "profileStart");
        if (!profile_start)
            return missing("profileStart");
        Row row{};
        row[4] = texts_.emplace_back(to_canonical_json(*profile_start));
        if (const auto* profile_end = find(session, "profileEnd");
            profile_end && !profile_end->is_null())
            row[5] = texts_.emplace_back(to_canonical_json(*profile_end));
        NOX_READ(row, 0, required_text(session, "id"));
        NOX_READ(row, 1, required_text(session, "startedAt"));
        row[2] = optional_text(session, "endedAt");
        row[3] = std::int64_t{active ? 1 : 0};
        if (auto added = sessions.add(row); !added)
            return added;

        const auto* raids_member = find(session, "raids");
        if (!raids_member || !raids_member->is_array())
            return {};
        for (const auto& raid : raids_member->get_array()) {
            if (auto added = add_raid(raid, session); !added)
                return added;
        }
        return {};
    }

    std::expected<void, std::string> add_encounter(const json::value& encounter) {
        Row row{};
        NOX_READ(row, 0, required_text(encounter, "id"));
        NOX_READ(row, 1, required_text(encounter, "nickname"));
        NOX_READ(row, 2, required_text(encounter, "outcome"));
        NOX_READ(row, 3, required_text(encounter, "observedAt"));
        row[4] = optional_integer(encounter, "level");
        row[5] = optional_integer(encounter, "prestige");
        row[6] = optional_text(encounter, "faction");
        row[7] = optional_text(encounter, "weapon");
        row[8] = optional_text(encounter, "killerNickname");
        NOX_READ(row, 9, required_integer(encounter, "confidence"));
        NOX_READ(row, 10, required_text(encounter, "source"));
        return encounters.add(row);
    }

    TableRows sessions{sessions_table}, raids{raids_table}, encounters{encounters_table};

  private:
    std::expected<void, std::string> add_raid(const json::value& raid, const json::value& session) {
        Row row{};
        NOX_READ(row, 0, required_text(raid, "id"));
        NOX_READ(row, 1, required_text(session, "id"));
        NOX_READ(row, 2, required_text(raid, "map"));
        NOX_READ(row, 3, required_text(raid, "startedAt"));
        NOX_READ(row, 4, required_integer(raid, "durationSec"));
        NOX_READ(row, 5, required_text(raid, "result"));
        NOX_READ(row, 6, required_integer(raid, "pmcKills"));
        NOX_READ(row, 7, required_integer(raid, "aiKills"));
        NOX_READ(row, 8, required_integer(raid, "experience"));
        NOX_READ(row, 9, required_integer(raid, "lootValue"));
        NOX_READ(row, 10, required_text(raid, "dataQuality"));
        row[11] = optional_text(raid, "killer");
        return raids.add(row);
    }

    std::deque<std::string> texts_; // the compact profiles the rows view
};

#undef NOX_READ

} // namespace

std::expected<void, std::string> clear_journal_tables(Connection& connection) {
    for (const std::string_view sql :
         {"DELETE FROM raids", "DELETE FROM sessions", "DELETE FROM encounters"}) {
        auto statement = connection.prepare(sql);
        if (!statement)
            return Error(std::move(statement.error()));
        if (auto deleted = statement->run(); !deleted)
            return deleted;
    }
    return {};
}

std::expected<void, std::string> rebuild_journal_tables(Connection& connection,
                                                        const json::value& journal) {
    const auto* state = find(journal, "state");
    if (!state || !state->is_object())
        return Error("journal state has an invalid shape");
    const auto* history = find(*state, "history");
    if (!history || !history->is_array())
        return Error("journal history has an invalid shape");
    const json::value* active = find(*state, "activeSession");
    if (active && active->is_null())
        active = nullptr;
    const auto* encounters = find(*state, "encounters");
    if (encounters && !encounters->is_array())
        encounters = nullptr;

    // Every row first: a journal that cannot be mapped fails before anything is written.
    JournalRows rows;
    std::size_t raid_count = 0;
    for (const auto& session : history->get_array())
        if (const auto* raids = find(session, "raids"); raids && raids->is_array())
            raid_count += raids->get_array().size();
    rows.sessions.reserve(history->get_array().size() + 1);
    rows.raids.reserve(raid_count);
    rows.encounters.reserve(encounters ? encounters->get_array().size() : 0);
    for (const auto& session : history->get_array()) {
        if (auto added = rows.add_session(session, false); !added)
            return added;
    }
    if (active) {
        if (auto added = rows.add_session(*active, true); !added)
            return added;
    }
    if (encounters) {
        for (const auto& encounter : encounters->get_array()) {
            if (auto added = rows.add_encounter(encounter); !added)
                return added;
        }
    }

    TableRows* tables[] = {&rows.sessions, &rows.raids, &rows.encounters};
    std::size_t difference = 0, refill = 0;
    for (auto* table : tables) {
        if (auto compared = table->compare(connection); !compared)
            return compared;
        difference += table->difference_cost();
        refill += table->refill_cost();
    }
    // When most rows differ (another journal imported), emptying and refilling is cheaper.
    if (difference * 2 > refill) {
        if (auto cleared = clear_journal_tables(connection); !cleared)
            return cleared;
        for (auto* table : tables)
            if (auto written = table->write(connection, true); !written)
                return written;
        return {};
    }
    // Sessions before the raids that refer to them; raids deleted before the sessions they
    // referred to, so that the cascade finds none of them.
    if (auto written = rows.sessions.write(connection, false); !written)
        return written;
    if (auto written = rows.raids.write(connection, false); !written)
        return written;
    if (auto deleted = rows.raids.delete_obsolete(connection); !deleted)
        return deleted;
    if (auto deleted = rows.sessions.delete_obsolete(connection); !deleted)
        return deleted;
    if (auto written = rows.encounters.write(connection, false); !written)
        return written;
    return rows.encounters.delete_obsolete(connection);
}

std::expected<void, std::string> rebuild_journal_tables(Connection& connection,
                                                        std::string_view journal_text) {
    json::monotonic_resource arena;
    boost::system::error_code error;
    const json::value journal = read_json(journal_text, error, &arena);
    if (error)
        return Error(json_error_text(error));
    return rebuild_journal_tables(connection, journal);
}

} // namespace nox::persistence
