#pragma once
// The real peers of the update tests: an HTTPS server on loopback (Python's http.server with a
// certificate made for it, trusted only through BRISKLET_TEST_CA_FILE), a release key pair made
// with openssl, and archives written with libarchive, including ones no honest release holds.

#include <memory>
#include <string>
#include <vector>

#include "Support/StoragePeers.h"
#include "Support/TempDir.h"

namespace capture::test {

// Runs a program (no shell) and waits; its exit status, or -1.
int runProgram(const std::vector<std::string>& argv);

class HttpsFolderServer {
public:
    HttpsFolderServer();  // throws std::runtime_error when it does not come up
    ~HttpsFolderServer();
    // "https://127.0.0.1:PORT/NAME"
    std::string url(const std::string& name) const;
    // The served folder.
    const std::string& folder() const { return folder_; }
    // The certificate to trust (BRISKLET_TEST_CA_FILE).
    std::string caFile() const { return dir_.file("cert.pem"); }

private:
    TempDir dir_;
    std::string folder_;
    std::string port_;
    std::unique_ptr<ChildProcess> server_;
};

class ReleaseKey {
public:
    ReleaseKey();
    std::string publicKeyPath() const { return dir_.file("public.pem"); }
    std::string publicKeyPem() const;
    // Writes the detached signature of `file` to `file` + ".sig".
    void sign(const std::string& file) const;

private:
    TempDir dir_;
};

struct ArchiveEntry {
    enum class Type { file, folder, symlink, hardlink, fifo };
    std::string name;
    std::string content;  // a file's bytes; a link's target
    Type type = Type::file;
    int mode = 0644;
};
// A tar archive of exactly these entries, in order, gzip-compressed unless `gzip` is false.
void writeArchive(const std::string& path, const std::vector<ArchiveEntry>& entries, bool gzip = true);

// The hostile update archives that once got past the extraction, made when a test needs them
// rather than kept as files: "update_archive-1.zip", a 30-byte damaged zip for which libarchive
// gives no error text; "update_archive-2.tar" (`sub/l2 -> ..`, `l1 -> sub/l2/..`) and
// "update_archive-3.tar" (the same six folders deep), links each inside the stage as text whose
// last one leaves it through the links before it.
const std::vector<std::string>& hostileUpdateArchives();
// Writes the named one of them to `path`; std::invalid_argument for another name.
void writeHostileUpdateArchive(const std::string& name, const std::string& path);

// The entries of an install folder named `folder` of version `version`: identity.json and an
// executable bin/brisklet-capture holding `program` (a shell script).
std::vector<ArchiveEntry> installEntries(const std::string& folder, const std::string& version,
                                         const std::string& program = "#!/bin/sh\nexit 0\n",
                                         const std::string& identifier = "com.brisklet.capture");

}  // namespace capture::test
