#pragma once

#include "http/answer.hpp"

#include <boost/json.hpp>
#include <expected>
#include <string>
#include <string_view>

namespace nox::service {

// The request's JSON object; 422 for anything else.
inline std::expected<boost::json::object, HttpError> body_object(std::string_view body) {
    boost::system::error_code error;
    auto value = boost::json::parse(body, error);
    if (error || !value.is_object())
        return std::unexpected(HttpError{422, "the body must be a JSON object"});
    return std::move(value.as_object());
}

// A string member; 422 when it is missing or not a string.
inline std::expected<std::string, HttpError> text_member(const boost::json::object& body,
                                                         std::string_view name) {
    const auto* value = body.if_contains(name);
    if (!value || !value->is_string())
        return std::unexpected(HttpError{422, std::string(name) + " must be a string"});
    return std::string(value->as_string());
}

} // namespace nox::service
