/*
 * Keeps editorial guides in PostgreSQL as one current row per guide plus an audit table keyed by
 * guide and revision. The seed and save methods run in a pool transaction. They first take a
 * per-guide advisory lock and read the highest audited revision, then upsert the current row and
 * append an audit entry for the next revision. Reads go through guides_of, which turns result rows
 * into StoredGuide values. remove deletes only the current row, so a guide's audit history, and
 * with it its revision count, outlives it.
 */
#include "accounts/credentials.hpp"
#include "accounts/guide_store.hpp"
#include "store/postgres_connection.hpp"

#include <fmt/format.h>

namespace nox::service {

namespace json = boost::json;

namespace {

// Both tables use IF NOT EXISTS, so applying the schema on each open keeps existing rows. The
// audit key (guide_id, revision) lets each revision of a guide be recorded once.
constexpr const char* schema[] = {
    R"SQL(CREATE TABLE IF NOT EXISTS editorial_guides (
    id TEXT PRIMARY KEY,
    status TEXT NOT NULL,
    revision BIGINT NOT NULL,
    body TEXT NOT NULL
))SQL",
    R"SQL(CREATE TABLE IF NOT EXISTS editorial_guide_audit (
    guide_id TEXT NOT NULL,
    revision BIGINT NOT NULL,
    status TEXT NOT NULL,
    author TEXT NOT NULL,
    changed_at BIGINT NOT NULL,
    payload_hash TEXT NOT NULL,
    PRIMARY KEY (guide_id, revision)
))SQL",
};

using Result = std::expected<PgResult, std::string>;

// Expects the columns in the order id, status, revision, body. A failed query's error passes
// through as is. One body that is not a JSON object fails the whole read rather than being
// skipped.
std::expected<std::vector<StoredGuide>, std::string> guides_of(const Result& rows) {
    if (!rows)
        return std::unexpected(rows.error());
    std::vector<StoredGuide> guides;
    for (int row = 0; row < rows->rows(); ++row) {
        boost::system::error_code error;
        // The error_code overload reports bad JSON through error instead of throwing.
        auto body = json::parse(rows->text(row, 3), error);
        if (error || !body.is_object())
            return std::unexpected("the store holds an unreadable guide");
        guides.push_back({std::string(rows->text(row, 0)), std::string(rows->text(row, 1)),
                          rows->integer(row, 2), std::move(body.as_object())});
    }
    return guides;
}

// The id is the primary key, so at most one row matches; no row gives an empty optional, not an
// error.
std::expected<std::optional<StoredGuide>, std::string> find_guide(PgConnection& connection,
                                                                  const std::string& id) {
    auto guides = guides_of(connection.execute(
        "SELECT id, status, revision, body FROM editorial_guides WHERE id = $1", {id}));
    if (!guides)
        return std::unexpected(guides.error());
    if (guides->empty())
        return std::optional<StoredGuide>{};
    return std::move(guides->front());
}

// Holds writers of one guide off each other until the transaction ends, instances included:
// each reads the last revision and writes the next.
std::expected<std::int64_t, std::string> lock_and_last_revision(PgConnection& connection,
                                                                const std::string& id) {
    // hashtextextended turns the prefixed id into a 64-bit key for a transaction-scoped advisory
    // lock, released at commit or rollback. The prefix makes the key differ from one taken on the
    // bare id.
    if (auto locked = connection.execute(
            "SELECT pg_advisory_xact_lock(hashtextextended('editorial_guide:' || $1, 0))", {id});
        !locked)
        return std::unexpected(locked.error());
    // Reads the audit table, not the current row, so a deleted guide still counts its history;
    // coalesce gives 0 for a guide never written, making its first revision 1.
    auto last = connection.execute(
        "SELECT coalesce(max(revision), 0) FROM editorial_guide_audit WHERE guide_id = $1", {id});
    if (!last)
        return std::unexpected(last.error());
    return last->integer(0, 0);
}

// Runs in the caller's transaction. The upsert overwrites status, revision and body of an existing
// row, and the audit entry records the hash of the exact text stored; for example, writing
// revision 3 sets the current row to 3 and adds audit row (id, 3).
std::expected<void, std::string> insert_revision(PgConnection& connection, const StoredGuide& guide,
                                                 std::int64_t revision, const std::string& editor,
                                                 std::int64_t now) {
    // Serialized once, so the stored body and the hashed text are the same bytes.
    const std::string body = json::serialize(guide.body);
    auto written = connection.execute(
        "INSERT INTO editorial_guides (id, status, revision, body) VALUES ($1, $2, $3, $4) ON "
        "CONFLICT (id) DO UPDATE SET status = excluded.status, revision = excluded.revision, "
        "body = excluded.body",
        {guide.id, guide.status, revision, body});
    if (!written)
        return std::unexpected(written.error());
    auto entry = connection.execute(
        "INSERT INTO editorial_guide_audit (guide_id, revision, status, author, changed_at, "
        "payload_hash) VALUES ($1, $2, $3, $4, $5, $6)",
        {guide.id, revision, guide.status, editor, now, sha256_hex(body)});
    if (!entry)
        return std::unexpected(entry.error());
    return {};
}

class PostgresGuideStore final : public GuideStore {
  public:
    explicit PostgresGuideStore(std::shared_ptr<PgPool> pool) : pool_(std::move(pool)) {}

    std::expected<void, std::string> seed(const std::vector<StoredGuide>& guides,
                                          std::int64_t now) override {
        // The advisory locks taken here are held until the whole import ends, so a concurrent save
        // of any seeded guide waits for it.
        return pool_->transaction(
            [&](PgConnection& connection) -> std::expected<void, std::string> {
                for (const auto& guide : guides) {
                    // A guide editors have seen (deleted ones included) is theirs, not the
                    // import's.
                    auto last = lock_and_last_revision(connection, guide.id);
                    if (!last)
                        return std::unexpected(last.error());
                    // A guide whose audit reaches 4 but whose current row was deleted still has
                    // last = 4, so the import leaves it absent.
                    if (*last > 0)
                        continue;
                    // Imported guides start at revision 1, authored as "nox-service".
                    if (auto written = insert_revision(connection, guide, 1, "nox-service", now);
                        !written)
                        return written;
                }
                return {};
            });
    }

    std::expected<std::vector<StoredGuide>, std::string>
    list(const std::optional<std::string>& status) override {
        auto lease = pool_->acquire();
        if (!lease)
            return std::unexpected(lease.error());
        // Both branches order by id; the status filter is an exact match.
        return guides_of(status
                             ? (*lease)->execute("SELECT id, status, revision, body FROM "
                                                 "editorial_guides WHERE status = $1 ORDER BY id",
                                                 {*status})
                             : (*lease)->execute("SELECT id, status, revision, body FROM "
                                                 "editorial_guides ORDER BY id"));
    }

    std::expected<std::optional<StoredGuide>, std::string> find(const std::string& id) override {
        auto lease = pool_->acquire();
        if (!lease)
            return std::unexpected(lease.error());
        return find_guide(**lease, id);
    }

    std::expected<std::optional<StoredGuide>, std::string>
    save(StoredGuide guide, std::optional<std::int64_t> expected_revision,
         const std::string& editor, std::int64_t now) override {
        // The lock comes before the read of the current row, so the compared revision cannot
        // change before the write.
        return pool_->transaction([&](PgConnection& connection)
                                      -> std::expected<std::optional<StoredGuide>, std::string> {
            auto last = lock_and_last_revision(connection, guide.id);
            if (!last)
                return std::unexpected(last.error());
            auto current = find_guide(connection, guide.id);
            if (!current)
                return std::unexpected(current.error());
            // A missing row counts as revision 0, so an expected revision of 0 succeeds only when
            // no current row exists.
            const std::int64_t stored_revision = *current ? (*current)->revision : 0;
            // A mismatch returns an empty optional rather than an error, so callers can tell a
            // conflict from a failure; without an expected revision, the check is skipped.
            if (expected_revision && *expected_revision != stored_revision)
                return std::optional<StoredGuide>{};
            // A deleted guide written again continues its audit after its last revision.
            guide.revision = *last + 1;
            // The body carries its own revision too. For example, audit at 5 with the current row
            // deleted: stored_revision is 0, but the guide is saved as 6.
            guide.body["revision"] = guide.revision;
            if (auto written = insert_revision(connection, guide, guide.revision, editor, now);
                !written)
                return std::unexpected(written.error());
            return std::optional<StoredGuide>(std::move(guide));
        });
    }

    // Takes no advisory lock and writes no audit entry; returns false when no row matched the id.
    std::expected<bool, std::string> remove(const std::string& id) override {
        auto removed = pool_->execute("DELETE FROM editorial_guides WHERE id = $1", {id});
        if (!removed)
            return std::unexpected(removed.error());
        return removed->affected_rows() > 0;
    }

    // Newest revision first; an unknown id gives an empty vector.
    std::expected<std::vector<GuideAuditEntry>, std::string> audit(const std::string& id) override {
        auto rows = pool_->execute("SELECT revision, status, author, changed_at, payload_hash FROM "
                                   "editorial_guide_audit WHERE guide_id = $1 ORDER BY revision "
                                   "DESC",
                                   {id});
        if (!rows)
            return std::unexpected(rows.error());
        std::vector<GuideAuditEntry> entries;
        for (int row = 0; row < rows->rows(); ++row)
            entries.push_back({rows->integer(row, 0), std::string(rows->text(row, 1)),
                               std::string(rows->text(row, 2)), rows->integer(row, 3),
                               std::string(rows->text(row, 4))});
        return entries;
    }

  private:
    std::shared_ptr<PgPool> pool_;
};

} // namespace

std::expected<std::unique_ptr<GuideStore>, std::string>
open_postgres_guide_store(std::shared_ptr<PgPool> pool) {
    // The store is built only after the schema applies; otherwise the caller gets the error and no
    // store.
    if (auto applied = pool->apply_schema(schema); !applied)
        return std::unexpected(applied.error());
    return std::make_unique<PostgresGuideStore>(std::move(pool));
}

} // namespace nox::service
