#pragma once
// The real peers of the upload tests, each started by the test on loopback and ended with the
// object: an S3-compatible server (s3rver) behind a proxy that lets through only requests whose
// presigned signature botocore computes the same, and a GNOME keyring on a private bus.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "Support/PrivateBus.h"
#include "Support/TempDir.h"

namespace capture::test {

// A child process, ended (SIGTERM, then SIGKILL) and reaped with the object.
class ChildProcess {
public:
    // `environment`: "NAME=value" entries laid over the test's own environment. Standard output
    // and error go to `log`; standard input reads `input` (then end of file).
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 const std::string& log, const std::string& input = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    pid_t pid() const { return pid_; }
    bool running();

private:
    pid_t pid_ = -1;
};

class S3TestServer {
public:
    // s3rver knows one key ID; the secret is the proxy's alone (s3rver does not check it).
    static constexpr const char* kKeyID = "S3RVER";

    struct Options {
        std::string bucket = "brisklet-test";
        std::string secret = "비밀 키 with spaces";
        bool redirect = false;  // every request answered with 307
    };
    // Throws std::runtime_error (with the logs' last lines) when a peer does not start.
    explicit S3TestServer(Options options);
    S3TestServer() : S3TestServer(Options{}) {}
    ~S3TestServer();

    // "http://127.0.0.1:PORT", the proxy's address.
    const std::string& endpoint() const { return endpoint_; }
    const Options& options() const { return options_; }
    // Where s3rver keeps the objects.
    std::string dataFolder() const { return dir_.path() + "/data"; }

private:
    Options options_;
    TempDir dir_;
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ChildProcess> proxy_;
    std::string endpoint_;
};

// The Secret Service of the tests: gnome-keyring-daemon with an unlocked login keyring in a
// temporary home, on a bus of its own. `busAddress()` goes into DBUS_SESSION_BUS_ADDRESS.
class KeyringDaemon {
public:
    KeyringDaemon();  // throws std::runtime_error when it does not come up
    ~KeyringDaemon();
    const std::string& busAddress() const { return bus_.address(); }

private:
    PrivateBus bus_;
    TempDir home_;
    std::unique_ptr<ChildProcess> daemon_;
};

// Where the tests find s3rver: BRISKLET_S3RVER, else the folder scripts/install-deps fills.
std::string s3rverPath();

}  // namespace capture::test
