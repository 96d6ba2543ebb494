#pragma once
// One running application per user and home. The first launch holds a lock file and listens on a
// local socket in a private (0700) folder of $XDG_RUNTIME_DIR; a later launch finds it, hands over
// its files or a reopen, and exits. Both sides check that the peer runs as the same user
// (SO_PEERCRED), so nothing crosses between users even if a socket is reachable.

#include <sys/types.h>

#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace capture::platform {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    struct Message {
        enum class Kind { open, reopen };
        Kind kind = Kind::reopen;
        std::vector<std::string> files;  // absolute paths, for `open`
        friend bool operator==(const Message&, const Message&) = default;
    };

    struct Options {
        std::string directory;  // created 0700; must belong to the user
        std::string name;       // socket and lock file name inside it
        uid_t allowedUid;       // the only user a peer may run as
        int timeoutMs = 5000;   // how long a hand-off waits for the running instance
    };

    enum class Role { primary, secondary, unavailable };

    // The folder under $XDG_RUNTIME_DIR (else a private folder under /tmp) and a name derived from
    // the configuration folder, so separate homes (BRISKLET_CAPTURE_HOME) run separate instances.
    static Options defaultOptions();

    explicit SingleInstance(Options options, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running instance (primary) or finds that one runs (secondary). `unavailable`
    // when the folder is unsafe or the socket cannot be made; error() says why.
    Role start();
    const std::string& error() const { return error_; }
    std::string socketPath() const;

    // As a secondary: delivers the message and waits for the running instance to confirm it.
    bool handOff(const Message& message);

    // As the primary: called on the main thread for every message a peer delivers.
    std::function<void(const Message&)> onMessage;

    static std::string encode(const Message& message);
    static std::optional<Message> decode(std::string_view line);
    // The user id of the process at the other end of a connected local socket.
    static std::optional<uid_t> peerUid(int socketDescriptor);

private:
    bool preparePrivateDirectory();
    void acceptConnections();
    void serve(QLocalSocket* socket);

    Options options_;
    std::string error_;
    int lockDescriptor_ = -1;
    QLocalServer* server_ = nullptr;
};

}  // namespace capture::platform
