#pragma once
// Small secrets (an access key pair as JSON) kept in the desktop's secret store, the Secret
// Service of the session bus (GNOME Keyring, KWallet's bridge, KeePassXC), through libsecret.
// An item is found by two attributes, a service name and an account; there is never a file
// fallback, so on a desktop without a secret service every call fails.
//
// Every call waits for the session bus (and, for a locked collection, for the user's unlock
// prompt), so none of them belongs on the UI thread.
//
// Thread: any; calls block.
//
//   LibsecretStore store;
//   store.write("com.brisklet.capture.personal-storage", "r2:acct:bucket", json);
//   store.read("com.brisklet.capture.personal-storage", "r2:acct:bucket");  // json

#include <optional>
#include <stdexcept>
#include <string>

namespace capture::platform {

// The store could not be reached or refused the request. The text says why, in English, for
// the log: it never holds a secret.
class SecretStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // Whether an item of exactly this service and account exists.
    virtual bool contains(const std::string& service, const std::string& account) = 0;
    // The item's secret, or nothing when there is no such item.
    virtual std::optional<std::string> read(const std::string& service, const std::string& account) = 0;
    // Creates the item, or replaces the secret of the existing one.
    virtual void write(const std::string& service, const std::string& account, const std::string& secret) = 0;
    // Deletes the item; no item is no error.
    virtual void remove(const std::string& service, const std::string& account) = 0;
    // Deletes every item of the service, whatever its account.
    virtual void removeAll(const std::string& service) = 0;
};

class LibsecretStore : public SecretStore {
public:
    bool contains(const std::string& service, const std::string& account) override;
    std::optional<std::string> read(const std::string& service, const std::string& account) override;
    void write(const std::string& service, const std::string& account, const std::string& secret) override;
    void remove(const std::string& service, const std::string& account) override;
    void removeAll(const std::string& service) override;
};

}  // namespace capture::platform
