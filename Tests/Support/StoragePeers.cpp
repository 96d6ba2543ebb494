#include "Support/StoragePeers.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace capture::test {

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string tail(const std::string& path) {
    const std::string text = readFile(path);
    return text.size() > 600 ? text.substr(text.size() - 600) : text;
}

// Polls `ready` every 50 ms for up to `seconds`.
template <class F>
bool waitFor(F ready, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ready();
}

}  // namespace

std::string s3rverPath() {
    if (const char* path = std::getenv("BRISKLET_S3RVER"); path && *path) return path;
    return "/opt/brisklet-test-node/node_modules/.bin/s3rver";
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                           const std::string& log, const std::string& input) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const std::string& text : environment) {
        const size_t equals = text.find('=');
        variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    std::vector<std::string> envText;
    for (const auto& [name, value] : variables) envText.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& text : envText) envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& text : args) argp.push_back(text.data());
    argp.push_back(nullptr);

    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int rc = posix_spawnp(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    if (rc != 0) {
        close(in[1]);
        pid_ = -1;
        throw std::runtime_error("could not start " + argv[0]);
    }
    if (!input.empty()) (void)!write(in[1], input.data(), input.size());
    close(in[1]);
}

bool ChildProcess::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

ChildProcess::~ChildProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 40; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

S3TestServer::S3TestServer(Options options) : options_(std::move(options)) {
    const std::string data = dataFolder();
    (void)!std::system(("mkdir -p '" + data + "'").c_str());
    const std::string serverLog = dir_.path() + "/s3rver.log";
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{s3rverPath(), "-d", data, "-a", "127.0.0.1", "-p", "0",
                                 "--allow-mismatched-signatures", "--configure-bucket", options_.bucket},
        std::vector<std::string>{}, serverLog);
    std::string port;
    const std::regex listening(R"(listening on 127\.0\.0\.1:(\d+))");
    const bool up = waitFor(
        [&] {
            std::smatch match;
            const std::string text = readFile(serverLog);
            if (!std::regex_search(text, match, listening)) return false;
            port = match[1];
            return true;
        },
        20);
    if (!up) throw std::runtime_error("s3rver did not start: " + tail(serverLog));

    const std::string portFile = dir_.path() + "/proxy.port";
    const std::string proxyLog = dir_.path() + "/proxy.log";
    std::vector<std::string> argv{"python3", std::string(BRISKLET_SOURCE_DIR) + "/Tests/Support/Apps/s3_signature_proxy.py",
                                  portFile, port, kKeyID, options_.secret};
    if (options_.redirect) argv.push_back("--redirect");
    proxy_ = std::make_unique<ChildProcess>(argv, std::vector<std::string>{}, proxyLog);
    if (!waitFor([&] { return !readFile(portFile).empty(); }, 20))
        throw std::runtime_error("the signature proxy did not start: " + tail(proxyLog));
    endpoint_ = "http://127.0.0.1:" + readFile(portFile);
}

S3TestServer::~S3TestServer() = default;

KeyringDaemon::KeyringDaemon() {
    const std::string log = home_.path() + "/keyring.log";
    (void)!std::system(("mkdir -p '" + home_.path() + "/data' '" + home_.path() + "/run'").c_str());
    ::chmod((home_.path() + "/run").c_str(), 0700);
    // --unlock reads the new login keyring's password from standard input.
    daemon_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
        std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS=" + bus_.address(), "HOME=" + home_.path(),
                                 "XDG_DATA_HOME=" + home_.path() + "/data", "XDG_RUNTIME_DIR=" + home_.path() + "/run"},
        log, "test-password");
    const std::string ask = "DBUS_SESSION_BUS_ADDRESS='" + bus_.address() +
                            "' dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                            "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | "
                            "grep -q 'boolean true'";
    if (!waitFor([&] { return daemon_->running() && std::system(ask.c_str()) == 0; }, 20))
        throw std::runtime_error("gnome-keyring-daemon did not come up: " + tail(log));
}

KeyringDaemon::~KeyringDaemon() = default;

}  // namespace capture::test
