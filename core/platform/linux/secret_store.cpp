#include "platform/secret_store.hpp"

#include <gio/gio.h>
#include <libsecret/secret.h>
#include <memory>

namespace nox::platform {

namespace {

// The desktop's Secret Service through libsecret. Items are found by their two attributes
// alone, so an item written by another build of the program is found as well.
const SecretSchema secret_schema = {"com.nox.raidmate.Secret",
                                    SECRET_SCHEMA_DONT_MATCH_NAME,
                                    {
                                        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    },
                                    0,
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    nullptr};

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct SecretFree {
    void operator()(gchar* secret) const { secret_password_free(secret); }
};
using SecretPtr = std::unique_ptr<gchar, SecretFree>;

bool no_secret_service(const GError* error) {
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND) ||
           error->domain == G_IO_ERROR; // no session bus to reach it through
}

// The store's text without D-Bus's remote error name; a desktop without a running Secret
// Service gets a text that says so, since the bare D-Bus text names no keyring.
std::string failure_text(GError* raw_error) {
    ErrorPtr error(raw_error);
    if (!error)
        return "the secret store failed without a reason";
    g_dbus_error_strip_remote_error(error.get());
    std::string message = error->message;
    if (no_secret_service(error.get()))
        return "No secret store is running on this desktop (a Secret Service such as "
               "GNOME Keyring or KWallet is needed): " +
               message;
    return message;
}

} // namespace

std::expected<std::optional<std::string>, std::string> read_secret(const SecretAddress& address) {
    const std::string service(address.service);
    const std::string user(address.user);
    GError* error = nullptr;
    SecretPtr secret(secret_password_lookup_nonpageable_sync(&secret_schema, nullptr, &error,
                                                             "service", service.c_str(), "user",
                                                             user.c_str(), nullptr));
    if (error)
        return std::unexpected(failure_text(error));
    if (!secret)
        return std::nullopt;
    return std::string(secret.get());
}

std::expected<void, std::string> write_secret(const SecretAddress& address, std::string_view label,
                                              std::string_view secret) {
    const std::string service(address.service);
    const std::string user(address.user);
    const std::string label_text(label);
    const std::string secret_text(secret);
    GError* error = nullptr;
    const bool stored = secret_password_store_sync(
        &secret_schema, SECRET_COLLECTION_DEFAULT, label_text.c_str(), secret_text.c_str(), nullptr,
        &error, "service", service.c_str(), "user", user.c_str(), nullptr);
    if (!stored || error)
        return std::unexpected(failure_text(error));
    return {};
}

std::expected<void, std::string> delete_secret(const SecretAddress& address) {
    const std::string service(address.service);
    const std::string user(address.user);
    GError* error = nullptr;
    // FALSE without an error means nothing matched, which is what deleting wants.
    secret_password_clear_sync(&secret_schema, nullptr, &error, "service", service.c_str(), "user",
                               user.c_str(), nullptr);
    if (error)
        return std::unexpected(failure_text(error));
    return {};
}

} // namespace nox::platform
