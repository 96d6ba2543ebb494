// The desktop's secret store through libsecret, against a real GNOME keyring on a bus of the
// test's own: items by service and account, replaced in place, deleted one by one or all of a
// service at once, and nothing of another service touched.
#include <gtest/gtest.h>

#include "Platform/Desktop/SecretStore.h"
#include "Support/StoragePeers.h"

namespace capture::platform {
namespace {

TEST(LibsecretStore, KeepsReplacesAndDeletesItemsInARealKeyring) {
    test::KeyringDaemon keyring;
    // The process's session bus connection is made on first use: the keyring's bus, here.
    test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", keyring.busAddress().c_str());
    LibsecretStore store;
    const std::string service = "com.brisklet.capture.personal-storage";
    const std::string first = "r2:0123456789abcdef0123456789abcdef:shots";
    const std::string second = "s3:eu-west-1:other";

    EXPECT_FALSE(store.contains(service, first));
    EXPECT_EQ(store.read(service, first), std::nullopt);
    const std::string keys = R"({"accessKeyID":"AKID","secretAccessKey":"비밀 키 / with spaces"})";
    store.write(service, first, keys);
    EXPECT_TRUE(store.contains(service, first));
    EXPECT_EQ(store.read(service, first), keys);
    // Written again: the one item takes the new secret.
    store.write(service, first, "replaced");
    EXPECT_EQ(store.read(service, first), "replaced");
    store.write(service, second, "second");
    store.write("another.service", first, "someone else's");
    // Accounts are matched whole: a prefix of one finds nothing.
    EXPECT_FALSE(store.contains(service, "r2:0123456789abcdef0123456789abcdef"));

    store.remove(service, second);
    EXPECT_FALSE(store.contains(service, second));
    EXPECT_NO_THROW(store.remove(service, second));  // nothing there is no error
    store.write(service, second, "second");
    store.removeAll(service);
    EXPECT_FALSE(store.contains(service, first));
    EXPECT_FALSE(store.contains(service, second));
    EXPECT_EQ(store.read("another.service", first), "someone else's");
}

}  // namespace
}  // namespace capture::platform
