#include "accounts/accounts.hpp"
#include "accounts/request_body.hpp"

namespace nox::service {

namespace json = boost::json;
using http_verb::verb;

namespace {

using Result = std::expected<Answer, HttpError>;

struct Fields {
    std::string email;
    std::string password;
    Device device;
};

std::expected<Fields, HttpError> common_fields(const json::object& body) {
    Fields fields;
    for (auto [name, target] :
         {std::pair{"email", &fields.email}, std::pair{"password", &fields.password},
          std::pair{"device_id", &fields.device.id},
          std::pair{"device_name", &fields.device.name}}) {
        auto value = text_member(body, name);
        if (!value)
            return std::unexpected(value.error());
        *target = std::move(*value);
    }
    return fields;
}

Result answer(std::expected<json::value, HttpError> result, unsigned status = 200) {
    if (!result)
        return std::unexpected(result.error());
    Answer out = json_answer(*result);
    out.status = status;
    out.headers.push_back({"Cache-Control", "no-store"});
    return out;
}

} // namespace

void add_account_routes(Router& router, Accounts& accounts) {
    router.add({verb::post, "/v1/account/desktop/signup", Access::anyone, false,
                [&accounts](const Request& request) -> Result {
                    auto body = body_object(request.body);
                    if (!body)
                        return std::unexpected(body.error());
                    auto fields = common_fields(*body);
                    if (!fields)
                        return std::unexpected(fields.error());
                    auto name = text_member(*body, "display_name");
                    if (!name)
                        return std::unexpected(name.error());
                    return answer(
                        accounts.sign_up(fields->email, fields->password, *name, fields->device),
                        201);
                }});
    router.add({verb::post, "/v1/account/desktop/login", Access::anyone, false,
                [&accounts](const Request& request) -> Result {
                    auto body = body_object(request.body);
                    if (!body)
                        return std::unexpected(body.error());
                    auto fields = common_fields(*body);
                    if (!fields)
                        return std::unexpected(fields.error());
                    return answer(accounts.sign_in(fields->email, fields->password, fields->device,
                                                   request.client));
                }});
    router.add({verb::post, "/v1/account/verified-activity", Access::session, false,
                [&accounts](const Request& request) -> Result {
                    auto body = body_object(request.body);
                    if (!body)
                        return std::unexpected(body.error());
                    return answer(accounts.record_verified_activity(request.principal->user_id,
                                                                    request.authorization, *body));
                }});
    router.add({verb::get, "/v1/account/me", Access::session, false,
                [&accounts](const Request& request) -> Result {
                    return answer(accounts.profile(request.principal->user_id));
                }});
    router.add({verb::post, "/v1/account/logout", Access::session, false,
                [&accounts](const Request& request) -> Result {
                    if (auto done = accounts.sign_out(request.authorization); !done)
                        return std::unexpected(done.error());
                    return answer(json::object{{"signed_out", true}});
                }});
}

Authenticator account_authenticator(Accounts& accounts) {
    return [&accounts](const Request& request, Access access) {
        return accounts.authenticate(request.authorization, access);
    };
}

} // namespace nox::service
