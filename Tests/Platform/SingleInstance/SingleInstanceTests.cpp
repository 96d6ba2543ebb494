#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <future>

#include "Platform/Process/SingleInstance.h"
#include "Support/TempDir.h"

using namespace capture;
using platform::SingleInstance;
using Message = SingleInstance::Message;

namespace {

SingleInstance::Options options(const test::TempDir& dir, uid_t uid = getuid()) {
    return {dir.file("run/brisklet-capture"), "instance-test", uid, 3000};
}

// Runs the hand-off on a thread of its own while the main thread serves the connection.
bool handOffServed(SingleInstance& secondary, const Message& message) {
    auto result = std::async(std::launch::async, [&] { return secondary.handOff(message); });
    while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    return result.get();
}

}  // namespace

TEST(SingleInstance, TheSecondLaunchHandsItsFilesToTheFirst) {
    test::TempDir dir;
    SingleInstance first(options(dir));
    ASSERT_EQ(first.start(), SingleInstance::Role::primary) << first.error();
    std::vector<Message> received;
    first.onMessage = [&](const Message& m) { received.push_back(m); };

    struct stat st {};
    ASSERT_EQ(::lstat(dir.file("run/brisklet-capture").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    SingleInstance second(options(dir));
    ASSERT_EQ(second.start(), SingleInstance::Role::secondary);
    const Message open{Message::Kind::open, {"/home/u/캡처 1.png", "/tmp/a b\nc.gif"}};
    EXPECT_TRUE(handOffServed(second, open)) << second.error();
    EXPECT_TRUE(handOffServed(second, Message{}));
    EXPECT_EQ(received, (std::vector<Message>{open, Message{}}));
}

TEST(SingleInstance, ThePlaceIsFreedWhenTheFirstEnds) {
    test::TempDir dir;
    {
        SingleInstance first(options(dir));
        ASSERT_EQ(first.start(), SingleInstance::Role::primary);
    }
    // A socket file left by an instance that died without cleaning up.
    std::ofstream(dir.file("run/brisklet-capture/instance-test")) << "stale";
    SingleInstance again(options(dir));
    EXPECT_EQ(again.start(), SingleInstance::Role::primary) << again.error();
}

TEST(SingleInstance, PeersOfAnotherUserAreRefusedBothWays) {
    test::TempDir dir;
    std::vector<Message> received;
    {
        // The running instance only accepts a user that is not us.
        SingleInstance first(options(dir, getuid() + 1));
        ASSERT_EQ(first.start(), SingleInstance::Role::primary);
        first.onMessage = [&](const Message& m) { received.push_back(m); };
        SingleInstance second(options(dir));
        ASSERT_EQ(second.start(), SingleInstance::Role::secondary);
        EXPECT_FALSE(handOffServed(second, Message{Message::Kind::open, {"/a.png"}}));
    }
    {
        // A launch that only trusts another user hands nothing to ours.
        SingleInstance first(options(dir));
        ASSERT_EQ(first.start(), SingleInstance::Role::primary);
        first.onMessage = [&](const Message& m) { received.push_back(m); };
        SingleInstance second(options(dir, getuid() + 1));
        ASSERT_EQ(second.start(), SingleInstance::Role::secondary);
        EXPECT_FALSE(handOffServed(second, Message{Message::Kind::open, {"/a.png"}}));
        EXPECT_NE(second.error().find("another user"), std::string::npos);
    }
    EXPECT_TRUE(received.empty());
}

TEST(SingleInstance, GarbageIsDroppedAndTheNextPeerServed) {
    test::TempDir dir;
    SingleInstance first(options(dir));
    ASSERT_EQ(first.start(), SingleInstance::Role::primary);
    std::vector<Message> received;
    first.onMessage = [&](const Message& m) { received.push_back(m); };

    auto answer = std::async(std::launch::async, [&] {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(first.socketPath()));
        if (!socket.waitForConnected(3000)) return QByteArray("no connection");
        socket.write("{\"kind\":\"format-disk\"}\n");
        socket.waitForBytesWritten(3000);
        socket.waitForDisconnected(3000);
        return socket.readAll();
    });
    while (answer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(answer.get(), QByteArray()) << "no confirmation for a message that is not ours";

    SingleInstance second(options(dir));
    ASSERT_EQ(second.start(), SingleInstance::Role::secondary);
    EXPECT_TRUE(handOffServed(second, Message{Message::Kind::open, {"/b.png"}}));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].files, std::vector<std::string>{"/b.png"});
}

TEST(SingleInstance, AnUnsafeFolderMeansNoSingleInstance) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.file("elsewhere"));
    std::filesystem::create_directories(dir.file("run"));
    std::filesystem::create_directory_symlink(dir.file("elsewhere"), dir.file("run/brisklet-capture"));
    SingleInstance instance(options(dir));
    EXPECT_EQ(instance.start(), SingleInstance::Role::unavailable);
    EXPECT_FALSE(instance.error().empty());
    EXPECT_FALSE(std::filesystem::exists(dir.file("elsewhere/instance-test")));
}

TEST(SingleInstance, MessagesOnlyDecodeFromTheirOwnForm) {
    const Message open{Message::Kind::open, {"/x/y z.png", "/한글/파일.gif"}};
    EXPECT_EQ(SingleInstance::decode(SingleInstance::encode(open)), open);
    EXPECT_EQ(SingleInstance::decode(SingleInstance::encode(Message{})), Message{});
    for (const char* bad :
         {"", "open /a.png", "{\"kind\":\"open\"}", "{\"kind\":\"open\",\"files\":[\"https://a/b\"]}",
          "{\"kind\":\"open\",\"files\":[\"a.png\"]}", "{\"kind\":\"quit\"}", "[\"reopen\"]"})
        EXPECT_EQ(SingleInstance::decode(bad), std::nullopt) << bad;
}

TEST(SingleInstance, SeparateHomesRunSeparateInstances) {
    const std::string previous = std::getenv("BRISKLET_CAPTURE_HOME");
    const std::string a = SingleInstance::defaultOptions().name;
    setenv("BRISKLET_CAPTURE_HOME", "/tmp/some-other-home", 1);
    const std::string b = SingleInstance::defaultOptions().name;
    setenv("BRISKLET_CAPTURE_HOME", previous.c_str(), 1);
    EXPECT_NE(a, b);
    EXPECT_EQ(SingleInstance::defaultOptions().name, a) << "stable for one home";
}
