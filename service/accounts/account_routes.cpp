/*
 * Registers the account HTTP paths on a Router and builds the authenticator the server runs for
 * paths that need a session. Sign-up and sign-in read their fields from the JSON body on the
 * request's thread, then pass the Accounts call, which hashes or checks a password, to the hashing
 * pool and answer through the Reply callback from there. The session paths answer at once with a
 * Result. Every handler keeps Accounts and the pool by reference, so both must outlive the router.
 */
#include "accounts/accounts.hpp"
#include "accounts/request_body.hpp"

#include <vector>

namespace nox::service {

namespace json = boost::json;
using http_verb::verb;

namespace {

using Result = std::expected<Answer, HttpError>;

// The members of a sign-in or sign-up body; `display_name` only when `with_name`.
struct Fields {
    std::string email;
    std::string password;
    std::string display_name;
    Device device;
};

// Members are read in table order (email, password, device_id, device_name, then display_name for
// sign-up). The first member that is missing or not text ends the parse with its error, so a body
// lacking both email and password reports only email.
std::expected<Fields, HttpError> credential_fields(const Request& request, bool with_name) {
    auto body = body_object(request.body);
    if (!body)
        return std::unexpected(body.error());
    Fields fields;
    // Each entry pairs a JSON member name with the Fields member it fills. The pointers aim into
    // the local `fields` and are used only before it is returned.
    std::vector<std::pair<const char*, std::string*>> members{{"email", &fields.email},
                                                              {"password", &fields.password},
                                                              {"device_id", &fields.device.id},
                                                              {"device_name", &fields.device.name}};
    if (with_name)
        members.emplace_back("display_name", &fields.display_name);
    for (auto [name, target] : members) {
        auto value = text_member(*body, name);
        if (!value)
            return std::unexpected(value.error());
        *target = std::move(*value);
    }
    return fields;
}

// Runs `work` on the hashing pool and replies with its answer; a full queue is answered at once.
template <typename Work> void on_hashing_pool(HashingPool& hashing, Reply reply, Work work) {
    // The task owns copies of `reply` and `work`, so it stays valid after the handler returns. An
    // exception from `work` becomes a 500 rather than an unanswered request.
    const bool queued = hashing.try_submit([reply, work = std::move(work)] {
        try {
            reply(work());
        } catch (...) {
            reply(std::unexpected(HttpError{500, "internal error"}));
        }
    });
    // When the pool refuses the task, `work` never runs and the caller gets 503 on its own thread.
    if (!queued)
        reply(std::unexpected(HttpError{503, "too many sign-ins at once; try again shortly"}));
}

} // namespace

void add_account_routes(Router& router, Accounts& accounts, HashingPool& hashing) {
    router.add({verb::post,
                "/v1/account/desktop/signup",
                Access::anyone,
                false,
                {},
                [&accounts, &hashing](Request request, Reply reply) {
                    auto fields = credential_fields(request, true);
                    if (!fields)
                        return reply(std::unexpected(fields.error()));
                    // The fields are copied into the task because `request` is gone by the time
                    // the pool runs it.
                    on_hashing_pool(hashing, std::move(reply), [&accounts, fields = *fields] {
                        return private_json_answer(accounts.sign_up(fields.email, fields.password,
                                                                    fields.display_name,
                                                                    fields.device),
                                                   201);
                    });
                }});
    router.add({verb::post,
                "/v1/account/desktop/login",
                Access::anyone,
                false,
                {},
                [&accounts, &hashing](Request request, Reply reply) {
                    auto fields = credential_fields(request, false);
                    if (!fields)
                        return reply(std::unexpected(fields.error()));
                    on_hashing_pool(hashing, std::move(reply),
                                    [&accounts, fields = *fields, client = request.client] {
                                        return private_json_answer(accounts.sign_in(
                                            fields.email, fields.password, fields.device, client));
                                    });
                }});
    // Access::session makes the server run the authenticator first, so `principal` holds the
    // account's e-mail key. No password work is done, so the path answers on the request's thread.
    router.add({verb::post, "/v1/account/verified-activity", Access::session, false,
                [&accounts](const Request& request) -> Result {
                    auto body = body_object(request.body);
                    if (!body)
                        return std::unexpected(body.error());
                    return private_json_answer(accounts.record_verified_activity(
                        request.principal->user_id, request.authorization, *body));
                }});
    router.add({verb::get, "/v1/account/me", Access::session, false,
                [&accounts](const Request& request) -> Result {
                    return private_json_answer(accounts.profile(request.principal->user_id));
                }});
    router.add({verb::post, "/v1/account/logout", Access::session, false,
                [&accounts](const Request& request) -> Result {
                    if (auto done = accounts.sign_out(request.authorization); !done)
                        return std::unexpected(done.error());
                    return private_json_answer(json::object{{"signed_out", true}});
                }});
}

Authenticator account_authenticator(Accounts& accounts) {
    // Keeps `accounts` by reference and forwards the raw Authorization header with the path's
    // access level.
    return [&accounts](const Request& request, Access access) {
        return accounts.authenticate(request.authorization, access);
    };
}

} // namespace nox::service
