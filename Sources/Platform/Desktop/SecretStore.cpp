#include "Platform/Desktop/SecretStore.h"

#include <libsecret/secret.h>

#include <memory>

namespace capture::platform {

namespace {

// One schema for every secret of the application; items are told apart by their attributes.
const SecretSchema* schema() {
    static const SecretSchema value = {
        "com.brisklet.capture.Secret",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &value;
}

struct ErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorDeleter>;

// The secret is wiped before its memory goes back.
struct PasswordDeleter {
    void operator()(gchar* password) const { secret_password_free(password); }
};
using Password = std::unique_ptr<gchar, PasswordDeleter>;

[[noreturn]] void fail(const char* what, GError* raw) {
    Error error(raw);
    throw SecretStoreError(std::string(what) + ": " + (error && error->message ? error->message : "unknown error"));
}

}  // namespace

std::optional<std::string> LibsecretStore::read(const std::string& service, const std::string& account) {
    GError* error = nullptr;
    Password password(secret_password_lookup_sync(schema(), nullptr, &error, "service", service.c_str(), "account",
                                                  account.c_str(), nullptr));
    if (error) fail("secret lookup failed", error);
    if (!password) return std::nullopt;
    return std::string(password.get());
}

bool LibsecretStore::contains(const std::string& service, const std::string& account) {
    return read(service, account).has_value();
}

void LibsecretStore::write(const std::string& service, const std::string& account, const std::string& secret) {
    GError* error = nullptr;
    // The label is what the desktop's keyring manager lists; it names the bucket, never the key.
    const std::string label = "Brisklet Capture (" + account + ")";
    const gboolean stored =
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr,
                                   &error, "service", service.c_str(), "account", account.c_str(), nullptr);
    if (error) fail("secret store failed", error);
    if (!stored) throw SecretStoreError("secret store failed");
}

void LibsecretStore::remove(const std::string& service, const std::string& account) {
    GError* error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "service", service.c_str(), "account", account.c_str(),
                               nullptr);
    if (error) fail("secret delete failed", error);
}

void LibsecretStore::removeAll(const std::string& service) {
    GError* error = nullptr;
    // Only the service attribute: every account's item matches.
    secret_password_clear_sync(schema(), nullptr, &error, "service", service.c_str(), nullptr);
    if (error) fail("secret delete failed", error);
}

}  // namespace capture::platform
