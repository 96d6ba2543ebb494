#pragma once
// The checks an update passes before anything of it is run: the archive's digest, its detached
// Ed25519 signature against the release key built into the program, an extraction that cannot
// write outside its stage folder, and the identity of what it unpacked.
//
// An install folder is self-contained: R/bin holds only this program's files and
// R/share/brisklet-capture/identity.json names the application and its version. That file is
// also what the staged copy must carry.
//
// Thread: any; every function reads or writes files and may take seconds on a large archive, so
// none runs on the UI thread.
//
//   if (!UpdateVerifier::signatureValid(zip, signature, UpdateVerifier::kReleasePublicKey)) throw …;
//   UpdateVerifier::extract(zip, stage);  // throws UpdateVerifier::Refused

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace capture::UpdateVerifier {

// The public half of the project's release key (PEM). Releases are signed with the private half,
// which never leaves the release machine (docs/development.md).
extern const char* const kReleasePublicKey;
// The application's identifier in identity.json.
inline constexpr const char* kIdentifier = "com.brisklet.capture";
// Where identity.json lies inside an install folder.
inline constexpr const char* kIdentityPath = "share/brisklet-capture/identity.json";
// An Ed25519 signature is 64 bytes.
inline constexpr size_t kSignatureSize = 64;

// The archive or its content was refused; `what()` says why in English, for the tests and logs.
class Refused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// 64 lowercase hexadecimal digits. Throws std::system_error when the file cannot be read.
std::string sha256Hex(const std::string& path);

// Whether `signature` is a valid Ed25519 signature by `publicKeyPem` of the file's bytes. False
// for a key that does not read, a signature of the wrong size, or a file that cannot be read.
bool signatureValid(const std::string& path, const std::vector<uint8_t>& signature, const std::string& publicKeyPem);

// Unpacks a zip or tar archive into the existing folder `stage`. The whole archive is refused
// (Refused) on an absolute name, a ".." component, a hard link, a symbolic link whose target is
// absolute or leaves the stage (followed through the archive's other links, as the system would
// follow them), a device, a FIFO or a socket, more than `maxEntries` entries or more than
// `maxBytes` of content; a damaged archive is refused the same way. What was written before a refusal stays inside `stage`, for
// the caller to remove.
void extract(const std::string& archive, const std::string& stage, uint64_t maxBytes = 4ull << 30,
             size_t maxEntries = 100000);

struct Identity {
    std::string identifier;
    std::string version;
};
// identity.json of the install folder `root` (a regular file of at most 64 KiB with the two keys
// as text); nothing when it is missing or malformed.
std::optional<Identity> identity(const std::string& root);

// The first folder in `stage` (by name) that holds identity.json and an executable
// bin/brisklet-capture; nothing when there is none.
std::optional<std::string> stagedApplication(const std::string& stage);

// Whether `root` is an install folder this program may replace: it has identity.json, its bin
// holds only files named "brisklet-capture…", and both it and the folder holding it are writable
// by this user. A package's shared prefix (/usr) fails the first or the last test.
bool replaceable(const std::string& root);

}  // namespace capture::UpdateVerifier
