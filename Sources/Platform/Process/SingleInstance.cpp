#include "Platform/Process/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "CaptureCore/Shared/Settings/JsonCoding.h"
#include "CaptureCore/Shared/Url.h"

namespace capture::platform {

namespace {

// A message is one short line; anything longer is not ours.
constexpr qint64 kMaxMessageBytes = 1 << 20;
constexpr const char* kReply = "ok\n";

std::string hashedName(const std::string& text) {
    uint64_t hash = 1469598103934665603ULL;  // FNV-1a: stable across builds and versions
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(hash));
    return std::string("instance-") + buffer;
}

}  // namespace

SingleInstance::Options SingleInstance::defaultOptions() {
    Options options;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        options.directory = appendingPathComponent(standardizedPath(runtime), "brisklet-capture");
    else
        options.directory = "/tmp/brisklet-capture-" + std::to_string(getuid());
    options.name = hashedName(AppFolders::configDirectory());
    options.allowedUid = getuid();
    return options;
}

SingleInstance::SingleInstance(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {}

SingleInstance::~SingleInstance() {
    if (server_) {
        server_->close();  // removes the socket file
        delete server_;
    }
    if (lockDescriptor_ >= 0) ::close(lockDescriptor_);
}

std::string SingleInstance::socketPath() const {
    return appendingPathComponent(options_.directory, options_.name);
}

bool SingleInstance::preparePrivateDirectory() {
    if (std::error_code ec = createPrivateDirectory(options_.directory)) {
        error_ = options_.directory + ": " + ec.message();
        return false;
    }
    // Only a real folder of our own that nobody else can enter holds our socket.
    struct stat st {};
    if (::lstat(options_.directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error_ = options_.directory + ": not a folder";
        return false;
    }
    if (st.st_uid != getuid() || (st.st_mode & 077) != 0) {
        error_ = options_.directory + ": belongs to another user or is open to others";
        return false;
    }
    return true;
}

SingleInstance::Role SingleInstance::start() {
    if (!preparePrivateDirectory()) return Role::unavailable;
    const std::string lockPath = socketPath() + ".lock";
    lockDescriptor_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockDescriptor_ < 0) {
        error_ = lockPath + ": " + std::strerror(errno);
        return Role::unavailable;
    }
    if (::flock(lockDescriptor_, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        ::close(lockDescriptor_);
        lockDescriptor_ = -1;
        if (error == EWOULDBLOCK) return Role::secondary;
        error_ = lockPath + ": " + std::strerror(error);
        return Role::unavailable;
    }
    // We hold the lock, so a socket file left here belongs to an instance that is gone.
    const QString path = QString::fromStdString(socketPath());
    QLocalServer::removeServer(path);
    server_ = new QLocalServer();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
        error_ = socketPath() + ": " + server_->errorString().toStdString();
        delete server_;
        server_ = nullptr;
        return Role::unavailable;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return Role::primary;
}

void SingleInstance::acceptConnections() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) serve(socket);
}

void SingleInstance::serve(QLocalSocket* socket) {
    auto uid = peerUid(static_cast<int>(socket->socketDescriptor()));
    if (!uid || *uid != options_.allowedUid) {
        logEvent("app", "single instance: refused a connection of another user", Diagnostics::Level::warning);
        socket->abort();
        socket->deleteLater();
        return;
    }
    auto buffer = std::make_shared<QByteArray>();
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, [socket] { socket->abort(); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf('\n');
        if (end < 0) {
            if (buffer->size() > kMaxMessageBytes) socket->abort();
            return;
        }
        auto message = decode(std::string_view(buffer->constData(), static_cast<size_t>(end)));
        buffer->clear();
        if (!message) {
            socket->abort();
            return;
        }
        socket->write(kReply);
        socket->flush();
        socket->disconnectFromServer();
        if (onMessage) onMessage(*message);
    });
    deadline->start(options_.timeoutMs);
}

bool SingleInstance::handOff(const Message& message) {
    const QString path = QString::fromStdString(socketPath());
    QDeadlineTimer deadline(options_.timeoutMs);
    QLocalSocket socket;
    // The running instance may hold the lock a moment before it listens.
    for (;;) {
        socket.connectToServer(path);
        if (socket.waitForConnected(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) break;
        socket.abort();
        if (deadline.hasExpired()) {
            error_ = socket.errorString().toStdString();
            return false;
        }
        QThread::msleep(50);
    }
    auto uid = peerUid(static_cast<int>(socket.socketDescriptor()));
    if (!uid || *uid != options_.allowedUid) {
        error_ = "the running instance belongs to another user";
        socket.abort();
        return false;
    }
    const std::string line = encode(message) + "\n";
    socket.write(line.data(), static_cast<qint64>(line.size()));
    if (!socket.waitForBytesWritten(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) {
        error_ = socket.errorString().toStdString();
        return false;
    }
    QByteArray reply;
    while (!reply.contains('\n')) {
        if (socket.bytesAvailable() == 0 &&
            !socket.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) {
            error_ = "the running instance did not answer";
            return false;
        }
        reply.append(socket.readAll());
    }
    return reply.startsWith(kReply);
}

std::string SingleInstance::encode(const Message& message) {
    Json j = Json::object();
    if (message.kind == Message::Kind::reopen) {
        j["kind"] = "reopen";
    } else {
        j["kind"] = "open";
        Json files = Json::array();
        // As file URLs: percent-encoded, so any path survives as plain ASCII.
        for (const std::string& path : message.files) files.push_back(Url::fileURL(path).absoluteString());
        j["files"] = std::move(files);
    }
    return j.dump();
}

std::optional<SingleInstance::Message> SingleInstance::decode(std::string_view line) {
    try {
        Json j = coding::parse(line);
        const std::string kind = coding::require<std::string>(j, "kind");
        Message message;
        if (kind == "reopen") {
            message.kind = Message::Kind::reopen;
            return message;
        }
        if (kind != "open") return std::nullopt;
        message.kind = Message::Kind::open;
        for (const std::string& text : coding::require<std::vector<std::string>>(j, "files")) {
            auto url = Url::parse(text);
            if (!url || !url->isFileURL()) return std::nullopt;
            message.files.push_back(url->path());
        }
        return message;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<uid_t> SingleInstance::peerUid(int socketDescriptor) {
    if (socketDescriptor < 0) return std::nullopt;
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

}  // namespace capture::platform
