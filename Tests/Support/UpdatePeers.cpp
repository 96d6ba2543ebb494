#include "Support/UpdatePeers.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace capture::test {

namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

int runProgram(const std::vector<std::string>& argv) {
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

HttpsFolderServer::HttpsFolderServer() {
    folder_ = dir_.path() + "/www";
    if (runProgram({"mkdir", "-p", folder_}) != 0) throw std::runtime_error("mkdir failed");
    if (runProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                    "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                    dir_.file("key.pem"), "-out", dir_.file("cert.pem")}) != 0)
        throw std::runtime_error("openssl could not make the certificate");
    const std::string portFile = dir_.file("port");
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"python3", std::string(BRISKLET_SOURCE_DIR) + "/Tests/Support/Apps/https_folder.py",
                                 folder_, dir_.file("cert.pem"), dir_.file("key.pem"), portFile},
        std::vector<std::string>{}, dir_.file("server.log"));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((port_ = readText(portFile)).empty()) {
        if (std::chrono::steady_clock::now() > until || !server_->running())
            throw std::runtime_error("the HTTPS server did not start: " + readText(dir_.file("server.log")));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

HttpsFolderServer::~HttpsFolderServer() = default;

std::string HttpsFolderServer::url(const std::string& name) const {
    return "https://127.0.0.1:" + port_ + "/" + name;
}

ReleaseKey::ReleaseKey() {
    if (runProgram({"openssl", "genpkey", "-algorithm", "ed25519", "-out", dir_.file("private.pem")}) != 0 ||
        runProgram({"openssl", "pkey", "-in", dir_.file("private.pem"), "-pubout", "-out", publicKeyPath()}) != 0)
        throw std::runtime_error("openssl could not make the release key");
}

std::string ReleaseKey::publicKeyPem() const {
    return readText(publicKeyPath());
}

void ReleaseKey::sign(const std::string& file) const {
    if (runProgram({"openssl", "pkeyutl", "-sign", "-inkey", dir_.file("private.pem"), "-rawin", "-in", file, "-out",
                    file + ".sig"}) != 0)
        throw std::runtime_error("openssl could not sign " + file);
}

void writeArchive(const std::string& path, const std::vector<ArchiveEntry>& entries, bool gzip) {
    archive* a = archive_write_new();
    if (gzip) archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK) throw std::runtime_error("cannot write archive");
    for (const ArchiveEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_perm(entry, static_cast<mode_t>(e.mode));
        switch (e.type) {
            case ArchiveEntry::Type::file:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
                break;
            case ArchiveEntry::Type::folder:
                archive_entry_set_filetype(entry, AE_IFDIR);
                break;
            case ArchiveEntry::Type::symlink:
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_symlink(entry, e.content.c_str());
                break;
            case ArchiveEntry::Type::hardlink:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_hardlink(entry, e.content.c_str());
                break;
            case ArchiveEntry::Type::fifo:
                archive_entry_set_filetype(entry, AE_IFIFO);
                break;
        }
        archive_write_header(a, entry);
        if (e.type == ArchiveEntry::Type::file) archive_write_data(a, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
}

const std::vector<std::string>& hostileUpdateArchives() {
    static const std::vector<std::string> names = {"update_archive-1.zip", "update_archive-2.tar",
                                                   "update_archive-3.tar"};
    return names;
}

void writeHostileUpdateArchive(const std::string& name, const std::string& path) {
    using T = ArchiveEntry::Type;
    if (name == "update_archive-1.zip") {
        // A local file header cut short, found by the fuzzer: libarchive refuses it without a text.
        static const unsigned char bytes[] = {0x50, 0x4b, 0x03, 0x04, 0x14, 0xcc, 0xd3, 0x2f, 0xce, 0xe0,
                                              0x02, 0x00, 0x50, 0x4b, 0x00, 0x00, 0x00, 0x74, 0x21, 0x00,
                                              0x00, 0xff, 0xff, 0xff, 0xff, 0x00, 0xcc, 0xd3, 0x00, 0x00};
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
        if (!out.flush()) throw std::runtime_error("cannot write " + path);
    } else if (name == "update_archive-2.tar") {
        writeArchive(path, {{"sub", "", T::folder, 0755}, {"sub/l2", "..", T::symlink, 0755},
                            {"l1", "sub/l2/..", T::symlink, 0755}},
                     false);
    } else if (name == "update_archive-3.tar") {
        std::vector<ArchiveEntry> entries;
        std::string folder, up = "..";
        for (int depth = 0; depth < 6; ++depth) {
            folder += (depth ? "/d" : "d") + std::to_string(depth);
            entries.push_back({folder, "", T::folder, 0755});
            if (depth) up += "/..";
        }
        entries.push_back({folder + "/up", up, T::symlink, 0755});  // up to the stage itself
        entries.push_back({"root", folder + "/up/" + up, T::symlink, 0755});
        writeArchive(path, entries, false);
    } else {
        throw std::invalid_argument("no hostile update archive " + name);
    }
}

std::vector<ArchiveEntry> installEntries(const std::string& folder, const std::string& version,
                                         const std::string& program, const std::string& identifier) {
    using T = ArchiveEntry::Type;
    return {{folder, "", T::folder, 0755},
            {folder + "/bin", "", T::folder, 0755},
            {folder + "/bin/brisklet-capture", program, T::file, 0755},
            {folder + "/share", "", T::folder, 0755},
            {folder + "/share/brisklet-capture", "", T::folder, 0755},
            {folder + "/share/brisklet-capture/identity.json",
             "{\"identifier\": \"" + identifier + "\", \"version\": \"" + version + "\"}", T::file, 0644}};
}

}  // namespace capture::test
