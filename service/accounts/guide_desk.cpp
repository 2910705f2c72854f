/*
 * Implements the editors' guide desk over a GuideStore. It turns the world's guides into published
 * first revisions, checks edited guide bodies and hands them to the store with the revision the
 * editor last saw, and renders lists, single guides and audit entries as JSON. Store errors go
 * through store_failure, missing guides become 404, and invalid input becomes 422 or 413. Saves
 * are optimistic: when the store declines one because the revision is no longer newest, save
 * reports 409 and mark_stale leaves that guide uncounted. Times come from the injected now_ clock
 * as Unix seconds.
 */
#include "accounts/guide_desk.hpp"

#include "accounts/accounts.hpp"
#include "accounts/request_body.hpp"
#include "support/timestamp.hpp"

#include <charconv>

namespace nox::service {

namespace json = boost::json;

namespace {

// Title length is counted in bytes, not characters.
constexpr std::size_t max_title_bytes = 200;
constexpr std::size_t max_guide_bytes = 64 * 1024;

bool known_status(std::string_view status) {
    return status == "draft" || status == "review" || status == "published" || status == "stale";
}

std::string iso_time(std::int64_t unix_seconds) {
    return format_timestamp(
        std::chrono::system_clock::time_point(std::chrono::seconds(unix_seconds)));
}

// Only the stored JSON bodies are returned; status and revision appear in them as saved.
json::array bodies(const std::vector<StoredGuide>& guides) {
    json::array out;
    for (const auto& guide : guides)
        out.push_back(guide.body);
    return out;
}

HttpError no_guide() {
    return HttpError{404, "no such guide"};
}

} // namespace

bool older_game_version(std::string_view version, std::string_view than) {
    // Reads one leading number and moves past it and one following dot. Empty or non-numeric text
    // yields 0, so a version that has run out of parts compares as if padded with zeros.
    auto next_part = [](std::string_view& text) {
        long part = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), part);
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        if (!text.empty() && text.front() == '.')
            text.remove_prefix(1);
        return error == std::errc() ? part : 0L;
    };
    // Continues while either side has parts left. For "0.14.6.0.29862" against "0.15.0", the parts
    // 0 and 0 are equal, then 14 is less than 15, so the result is true.
    while (!version.empty() || !than.empty()) {
        const long a = next_part(version);
        const long b = next_part(than);
        if (a != b)
            return a < b;
    }
    // All parts are equal, so neither version is older.
    return false;
}

std::expected<void, std::string> GuideDesk::adopt(const World& world) {
    std::vector<StoredGuide> guides;
    // Each guide becomes a published revision 1. Its updated time also serves as its review time,
    // and the world's game version is stamped into the body so mark_stale can compare it later.
    for (const auto& guide : world.guides) {
        const auto updated = iso_time(guide.updated_at);
        guides.push_back({guide.id,
                          "published",
                          1,
                          {{"id", guide.id},
                           {"task_id", guide.task_id},
                           {"lang", guide.lang},
                           {"title", guide.title},
                           {"summary", guide.summary},
                           {"status", "published"},
                           {"author", guide.author},
                           {"revision", 1},
                           {"moderation_note", nullptr},
                           {"updated_at", updated},
                           {"reviewed_at", updated},
                           {"game_version", world.info.game_version}}});
    }
    // The store decides which of these it takes; in the tests, a guide already deleted by an
    // editor is not restored.
    return store_.seed(guides, now_());
}

std::expected<json::value, HttpError> GuideDesk::list(const std::optional<std::string>& status) {
    // An unknown status is refused before the store is asked. No status lists guides of every
    // status.
    if (status && !known_status(*status))
        return std::unexpected(HttpError{422, "status must be draft, review, published or stale"});
    auto guides = store_.list(status);
    if (!guides)
        return std::unexpected(store_failure(guides.error()));
    return json::object{{"guides", bodies(*guides)}};
}

std::expected<json::value, HttpError> GuideDesk::read(const std::string& id) {
    // The outer expected carries store failures, and an empty optional means there is no guide
    // with this id.
    auto guide = store_.find(id);
    if (!guide)
        return std::unexpected(store_failure(guide.error()));
    if (!*guide)
        return std::unexpected(no_guide());
    return (*guide)->body;
}

std::expected<json::value, HttpError> GuideDesk::save(const std::string& id, std::string_view text,
                                                      const std::string& editor) {
    // The size is checked before parsing, so an oversized body is never parsed.
    if (text.size() > max_guide_bytes)
        return std::unexpected(HttpError{413, "the guide is too large"});
    auto body = body_object(text);
    if (!body)
        return std::unexpected(body.error());
    auto status = text_member(*body, "status");
    auto title = text_member(*body, "title");
    auto summary = text_member(*body, "summary");
    // Members are checked in the order status, title, summary, and the first failure is the one
    // reported.
    for (const auto* member : {&status, &title, &summary})
        if (!*member)
            return std::unexpected(member->error());
    if (!known_status(*status))
        return std::unexpected(HttpError{422, "status must be draft, review, published or stale"});
    if (title->empty() || title->size() > max_title_bytes)
        return std::unexpected(HttpError{422, "title must be a short non-empty text"});
    // A body may omit id, but one that is sent must equal the path's id. The path id is then
    // written into the body either way.
    if (const auto* sent_id = body->if_contains("id");
        sent_id && (!sent_id->is_string() || sent_id->as_string() != id))
        return std::unexpected(HttpError{422, "id must be the guide's id from the path"});
    (*body)["id"] = id;
    // Only an integer revision is passed on; without one no revision goes to the store, and in the
    // tests such a save is accepted.
    std::optional<std::int64_t> revision;
    if (const auto* sent = body->if_contains("revision"); sent && sent->is_int64())
        revision = sent->as_int64();
    // The revision field is left at 0 here; the body that comes back carries the revision of the
    // new save, such as 2 for the first edit of an adopted guide.
    auto saved = store_.save({id, *status, 0, std::move(*body)}, revision, editor, now_());
    if (!saved)
        return std::unexpected(store_failure(saved.error()));
    // The store declined the save because the sent revision is no longer the newest.
    if (!*saved)
        return std::unexpected(
            HttpError{409, "the guide has a newer revision; reload it before saving"});
    return (*saved)->body;
}

std::expected<json::value, HttpError> GuideDesk::remove(const std::string& id) {
    auto removed = store_.remove(id);
    if (!removed)
        return std::unexpected(store_failure(removed.error()));
    if (!*removed)
        return std::unexpected(no_guide());
    return json::object{{"deleted", true}};
}

std::expected<json::value, HttpError> GuideDesk::audit(const std::string& id) {
    auto entries = store_.audit(id);
    if (!entries)
        return std::unexpected(store_failure(entries.error()));
    // A guide with no audit entries is reported as missing.
    if (entries->empty())
        return std::unexpected(no_guide());
    json::array out;
    for (const auto& entry : *entries)
        out.push_back({{"revision", entry.revision},
                       {"status", entry.status},
                       {"author", entry.author},
                       {"changed_at", iso_time(entry.changed_at)},
                       {"payload_hash", entry.payload_hash}});
    return json::object{{"entries", std::move(out)}};
}

std::expected<json::value, HttpError> GuideDesk::mark_stale(const std::string& current_version,
                                                            const std::string& editor) {
    // An empty version would leave nothing to compare against, so it is refused.
    if (current_version.empty())
        return std::unexpected(HttpError{422, "current_version must name the game version"});
    auto guides = store_.list(std::nullopt);
    if (!guides)
        return std::unexpected(store_failure(guides.error()));
    std::int64_t marked = 0;
    for (auto& guide : *guides) {
        const auto* version = guide.body.if_contains("game_version");
        // Already stale guides are skipped, which is why a second run marks none. So are guides
        // with no game version string and guides not older than current_version; published, draft
        // and review guides can all be marked.
        if (guide.status == "stale" || !version || !version->is_string() ||
            !older_game_version(version->as_string(), current_version))
            continue;
        guide.body["status"] = "stale";
        guide.body["updated_at"] = iso_time(now_());
        // The revision is read before the guide is moved into save, and it is sent as the expected
        // newest revision.
        const auto revision = guide.revision;
        guide.status = "stale";
        auto saved = store_.save(std::move(guide), revision, editor, now_());
        if (!saved)
            return std::unexpected(store_failure(saved.error()));
        marked += *saved ? 1 : 0; // an editor's save meanwhile wins
    }
    return json::object{{"marked_stale", marked}, {"current_version", current_version}};
}

} // namespace nox::service
