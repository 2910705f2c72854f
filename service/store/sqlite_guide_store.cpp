/*
 * Keeps editorial guides in SQLite as one current row per id, plus an append-only audit of every
 * revision written; the audit's highest revision decides the next number. Public methods take
 * mutex_ and then call private helpers that assume it is held. seed and save do their reads and
 * writes inside in_transaction, so a guide row and its audit entry are committed together or not
 * at all. insert_revision is the one write path for both: it upserts the guide and, only when a
 * row changed, appends an audit entry with the author, the time and a hash of the stored body.
 * remove drops only the current row, so the audit outlives deletion and later saves continue its
 * numbering.
 */
#include "accounts/credentials.hpp"
#include "accounts/guide_store.hpp"
#include "store/sqlite_file.hpp"

#include <fmt/format.h>
#include <mutex>

namespace nox::service {

namespace json = boost::json;

namespace {

// editorial_guides holds what readers see now. editorial_guide_audit is keyed by (guide_id,
// revision), so a second entry with the same number for one guide fails its insert and rolls back
// the transaction.
constexpr const char* schema = R"SQL(
CREATE TABLE IF NOT EXISTS editorial_guides (
    id TEXT PRIMARY KEY,
    status TEXT NOT NULL,
    revision INTEGER NOT NULL,
    body TEXT NOT NULL
) STRICT;
CREATE TABLE IF NOT EXISTS editorial_guide_audit (
    guide_id TEXT NOT NULL,
    revision INTEGER NOT NULL,
    status TEXT NOT NULL,
    author TEXT NOT NULL,
    changed_at INTEGER NOT NULL,
    payload_hash TEXT NOT NULL,
    PRIMARY KEY (guide_id, revision)
) STRICT;
)SQL";

class SqliteGuideStore final : public GuideStore {
  public:
    explicit SqliteGuideStore(SqliteConnection db) : db_(std::move(db)) {}

    // Imports the given guides as revision 1 in one transaction; any failure rolls back the whole
    // batch, so a partly seeded file is not committed.
    std::expected<void, std::string> seed(const std::vector<StoredGuide>& guides,
                                          std::int64_t now) override {
        std::lock_guard lock(mutex_);
        return in_transaction([&]() -> std::expected<void, std::string> {
            for (const auto& guide : guides) {
                // A guide editors have seen (deleted ones included) is theirs, not the import's.
                auto known = last_revision(guide.id);
                if (!known)
                    return std::unexpected(known.error());
                if (*known > 0)
                    continue;
                // only_new turns the insert into a no-op for an id already in editorial_guides,
                // and then no audit entry is written either.
                auto inserted = insert_revision(guide, 1, "nox-service", now, true);
                if (!inserted)
                    return inserted;
            }
            return {};
        });
    }

    // Rows come back sorted by id. With a status, only matching guides are returned, so an unknown
    // status yields an empty list rather than an error.
    std::expected<std::vector<StoredGuide>, std::string>
    list(const std::optional<std::string>& status) override {
        std::lock_guard lock(mutex_);
        auto statement = prepare(status ? "SELECT id, status, revision, body FROM editorial_guides "
                                          "WHERE status = ? ORDER BY id"
                                        : "SELECT id, status, revision, body FROM editorial_guides "
                                          "ORDER BY id");
        if (!statement)
            return std::unexpected(statement.error());
        if (status)
            sqlite3_bind_text(statement->get(), 1, status->c_str(), -1, SQLITE_TRANSIENT);
        return read_guides(statement->get());
    }

    std::expected<std::optional<StoredGuide>, std::string> find(const std::string& id) override {
        std::lock_guard lock(mutex_);
        return find_locked(id);
    }

    // Optimistic write: when expected_revision is given, it must equal the stored revision (0 when
    // the guide is absent), or nothing is written and the result is an empty optional; without it,
    // no conflict check is made.
    std::expected<std::optional<StoredGuide>, std::string>
    save(StoredGuide guide, std::optional<std::int64_t> expected_revision,
         const std::string& editor, std::int64_t now) override {
        std::lock_guard lock(mutex_);
        std::optional<StoredGuide> saved;
        auto done = in_transaction([&]() -> std::expected<void, std::string> {
            auto current = find_locked(guide.id);
            if (!current)
                return std::unexpected(current.error());
            const std::int64_t stored_revision = *current ? (*current)->revision : 0;
            // Returning success here commits an empty transaction and leaves saved unset, which
            // the result reports as an empty optional rather than an error.
            if (expected_revision && *expected_revision != stored_revision)
                return {};
            // A deleted guide written again continues its audit after its last revision.
            auto last = last_revision(guide.id);
            if (!last)
                return std::unexpected(last.error());
            // Numbering comes from the audit, not the current row. Example: a guide deleted after
            // audit revision 3 is absent, so stored_revision is 0 and an expected_revision of 0
            // passes, and it is written back as revision 4, not 1.
            guide.revision = *last + 1;
            // The body carries its own revision, so the serialized JSON and the hash taken from it
            // agree with the row's revision column.
            guide.body["revision"] = guide.revision;
            auto written = insert_revision(guide, guide.revision, editor, now, false);
            if (!written)
                return written;
            saved = std::move(guide);
            return {};
        });
        if (!done)
            return std::unexpected(done.error());
        return saved;
    }

    // Returns false for an id with no current row; audit rows for the id are left in place either
    // way.
    std::expected<bool, std::string> remove(const std::string& id) override {
        std::lock_guard lock(mutex_);
        auto statement = prepare("DELETE FROM editorial_guides WHERE id = ?");
        if (!statement)
            return std::unexpected(statement.error());
        sqlite3_bind_text(statement->get(), 1, id.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(statement->get()) != SQLITE_DONE)
            return std::unexpected(failure("cannot delete the guide"));
        return sqlite3_changes(db_.get()) > 0;
    }

    // Entries come newest first; any step result other than ROW or DONE aborts with SQLite's
    // message.
    std::expected<std::vector<GuideAuditEntry>, std::string> audit(const std::string& id) override {
        std::lock_guard lock(mutex_);
        auto statement = prepare("SELECT revision, status, author, changed_at, payload_hash FROM "
                                 "editorial_guide_audit WHERE guide_id = ? ORDER BY revision DESC");
        if (!statement)
            return std::unexpected(statement.error());
        sqlite3_bind_text(statement->get(), 1, id.c_str(), -1, SQLITE_TRANSIENT);
        std::vector<GuideAuditEntry> entries;
        for (int step; (step = sqlite3_step(statement->get())) != SQLITE_DONE;) {
            if (step != SQLITE_ROW)
                return std::unexpected(failure("cannot read the audit"));
            auto* row = statement->get();
            entries.push_back({sqlite3_column_int64(row, 0), column_text(row, 1),
                               column_text(row, 2), sqlite3_column_int64(row, 3),
                               column_text(row, 4)});
        }
        return entries;
    }

  private:
    // The highest revision the audit knows for `id`; 0 for a guide never written.
    std::expected<std::int64_t, std::string> last_revision(const std::string& id) {
        // max over no rows is NULL and coalesce turns it into 0, so the query always yields
        // exactly one row.
        auto statement = prepare(
            "SELECT coalesce(max(revision), 0) FROM editorial_guide_audit WHERE guide_id = ?");
        if (!statement)
            return std::unexpected(statement.error());
        sqlite3_bind_text(statement->get(), 1, id.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(statement->get()) != SQLITE_ROW)
            return std::unexpected(failure("cannot read the audit"));
        return sqlite3_column_int64(statement->get(), 0);
    }

    // Called with mutex_ already held, from find and from inside save's transaction; std::mutex is
    // not recursive, so locking it again here would not work.
    std::expected<std::optional<StoredGuide>, std::string> find_locked(const std::string& id) {
        auto statement =
            prepare("SELECT id, status, revision, body FROM editorial_guides WHERE id = ?");
        if (!statement)
            return std::unexpected(statement.error());
        sqlite3_bind_text(statement->get(), 1, id.c_str(), -1, SQLITE_TRANSIENT);
        auto guides = read_guides(statement->get());
        if (!guides)
            return std::unexpected(guides.error());
        if (guides->empty())
            return std::optional<StoredGuide>{};
        return std::move(guides->front());
    }

    // Expects the columns id, status, revision and body in that order. A body that is not a JSON
    // object fails the whole read instead of being skipped.
    std::expected<std::vector<StoredGuide>, std::string> read_guides(sqlite3_stmt* statement) {
        std::vector<StoredGuide> guides;
        for (int step; (step = sqlite3_step(statement)) != SQLITE_DONE;) {
            if (step != SQLITE_ROW)
                return std::unexpected(failure("cannot read the guides"));
            boost::system::error_code error;
            auto body = json::parse(column_text(statement, 3), error);
            if (error || !body.is_object())
                return std::unexpected("the store holds an unreadable guide");
            guides.push_back({column_text(statement, 0), column_text(statement, 1),
                              sqlite3_column_int64(statement, 2), std::move(body.as_object())});
        }
        return guides;
    }

    // The guide as revision `revision` and its audit entry; `only_new` leaves an existing id.
    std::expected<void, std::string> insert_revision(const StoredGuide& guide,
                                                     std::int64_t revision,
                                                     const std::string& editor, std::int64_t now,
                                                     bool only_new) {
        // Serialized once, so the stored text and the audit hash come from the same bytes.
        const std::string body = json::serialize(guide.body);
        // In the save form, the conflict target is id and status, revision and body are all
        // overwritten; in the seed form, DO NOTHING leaves the stored guide untouched.
        auto upsert = prepare(only_new ? "INSERT INTO editorial_guides (id, status, revision, "
                                         "body) VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING"
                                       : "INSERT INTO editorial_guides (id, status, revision, "
                                         "body) VALUES (?, ?, ?, ?) ON CONFLICT (id) DO UPDATE "
                                         "SET status = excluded.status, revision = "
                                         "excluded.revision, body = excluded.body");
        if (!upsert)
            return std::unexpected(upsert.error());
        sqlite3_bind_text(upsert->get(), 1, guide.id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(upsert->get(), 2, guide.status.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(upsert->get(), 3, revision);
        sqlite3_bind_text(upsert->get(), 4, body.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(upsert->get()) != SQLITE_DONE)
            return std::unexpected(failure("cannot write the guide"));
        // sqlite3_changes counts the rows changed by the last statement. It is 0 only when the DO
        // NOTHING branch fired, and skipping the audit then keeps it in step with the guide table.
        if (sqlite3_changes(db_.get()) == 0)
            return {};
        auto entry = prepare("INSERT INTO editorial_guide_audit (guide_id, revision, "
                             "status, author, changed_at, payload_hash) VALUES (?, ?, ?, ?, ?, ?)");
        if (!entry)
            return std::unexpected(entry.error());
        // The payload hash is sha256_hex of the serialized body, so an audit entry can be matched
        // to the exact JSON stored for that revision.
        const auto hash = sha256_hex(body);
        sqlite3_bind_text(entry->get(), 1, guide.id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(entry->get(), 2, revision);
        sqlite3_bind_text(entry->get(), 3, guide.status.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(entry->get(), 4, editor.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(entry->get(), 5, now);
        sqlite3_bind_text(entry->get(), 6, hash.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(entry->get()) != SQLITE_DONE)
            return std::unexpected(failure("cannot write the audit"));
        return {};
    }

    // BEGIN IMMEDIATE takes the write lock before work reads, so another writer cannot change the
    // revisions it reads before its inserts. A failed work and a failed COMMIT both end in
    // ROLLBACK, so the connection is not left inside an open transaction.
    template <typename Work> std::expected<void, std::string> in_transaction(const Work& work) {
        if (sqlite3_exec(db_.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return std::unexpected(failure("cannot begin a transaction"));
        auto done = work();
        if (!done) {
            sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            return done;
        }
        if (sqlite3_exec(db_.get(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            return std::unexpected(failure("cannot commit the guide"));
        }
        return {};
    }

    // Each call prepares a fresh statement, and the returned handle finalizes it when it goes out
    // of scope.
    std::expected<SqliteStatement, std::string> prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_.get(), sql, -1, &statement, nullptr) != SQLITE_OK)
            return std::unexpected(failure("cannot prepare a guide statement"));
        return SqliteStatement(statement);
    }

    // Appends sqlite3_errmsg, so it has to run before a later call on the connection replaces that
    // message.
    std::string failure(std::string_view what) const {
        return fmt::format("{}: {}", what, sqlite3_errmsg(db_.get()));
    }

    // Serializes every public method on the single connection.
    std::mutex mutex_;
    SqliteConnection db_;
};

} // namespace

// The file gets both guide tables applied before the connection is handed to a new store.
std::expected<std::unique_ptr<GuideStore>, std::string>
open_sqlite_guide_store(const std::filesystem::path& file) {
    auto db = open_sqlite_file(file, schema);
    if (!db)
        return std::unexpected(db.error());
    return std::make_unique<SqliteGuideStore>(std::move(*db));
}

} // namespace nox::service
