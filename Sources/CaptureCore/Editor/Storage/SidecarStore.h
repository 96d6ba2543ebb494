#pragma once
// CaptureCore/Editor/Storage: what the editor keeps on disk: edit sidecars, assets, stamp files, exports.
// The edit sidecars that keep a saved image editable: under a root folder, one folder per image
// (the first 40 hex digits of the SHA-256 of its standardized path, plus ".bkcedit") holding
// "manifest.json" (the document and the image's size and modification time), "base.png" (the
// unannotated pixels) and "assets/<name>.png". A sidecar is used only while the image is unchanged
// since it was written.
//
// A write is assembled in a ".staging-<UUID>" folder and exchanged with the old sidecar in one
// rename, so a reader sees the old sidecar or the new one whole. The base can hold what a redaction
// hid, so folders are 0700 and files 0600. The store writes the bytes it is given and never decodes
// images. It has no lock: callers run one operation per image at a time (the editor uses one serial
// queue).
//
// Usage: SidecarStore store(root); store.write(imagePath, doc, basePng, assets); auto p = store.read(imagePath);

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "CaptureCore/Editor/Annotations/AnnotationDocument.h"
#include "CaptureCore/Shared/Date.h"

namespace capture {

// One state of a file: its size and modification time (seconds since 1970, with the fraction the
// file system keeps).
struct FileSignature {
    int64_t size = 0;
    double modified = 0;

    // Nothing when the file's attributes cannot be read.
    static std::optional<FileSignature> of(const std::string& path);
    // Equal sizes and modification times less than 0.01 s apart.
    bool matches(const FileSignature& other) const;

    friend bool operator==(const FileSignature&, const FileSignature&) = default;
};

void to_json(Json& j, const FileSignature& signature);
void from_json(const Json& j, FileSignature& signature);

struct SidecarManifest {
    static constexpr int64_t schemaVersion = 1;

    int64_t schema = schemaVersion;
    std::string path;  // standardized path of the image
    FileSignature signature;
    AnnotationDocument document;
    std::vector<std::string> assets;  // sorted
    Date saved;                       // whole seconds when stored

    friend bool operator==(const SidecarManifest&, const SidecarManifest&) = default;
};

// Every key required; "saved" is an ISO 8601 date-time without fractional seconds.
void to_json(Json& j, const SidecarManifest& manifest);
void from_json(const Json& j, SidecarManifest& manifest);
// The same in one pass, as annotationDocumentJson and annotationDocumentFromJson do for the
// document inside: the tree's bytes, and read as the tree reads it.
std::string manifestJson(const SidecarManifest& manifest);
SidecarManifest manifestFromJson(std::string_view text);

struct SidecarPackage {
    SidecarManifest manifest;
    std::vector<uint8_t> base;
    std::map<std::string, std::vector<uint8_t>> assets;
};

class SidecarStore {
public:
    explicit SidecarStore(std::string root) : root_(std::move(root)) {}

    const std::string& root() const { return root_; }
    // Pure: touches no file.
    std::string folder(const std::string& imagePath) const;

    // Without a signature the image's current one is taken; an image that cannot be read then fails
    // (ENOENT) before anything is created. Replaces an earlier sidecar whole.
    [[nodiscard]] std::error_code write(const std::string& imagePath, const AnnotationDocument& document,
                                        const std::vector<uint8_t>& base,
                                        const std::map<std::string, std::vector<uint8_t>>& assets,
                                        std::optional<FileSignature> signature = std::nullopt) const;
    // Nothing when there is no usable sidecar: no manifest, an unreadable one, one beyond the
    // sidecar limits of AnnotationInput (its items are clamped the same way), a changed or missing
    // image, or no base. A missing asset only drops that asset.
    std::optional<SidecarPackage> read(const std::string& imagePath) const;
    // Follows an image to its new path. A missing sidecar is no error; two paths of one folder
    // keep the sidecar and only rewrite its manifest.
    [[nodiscard]] std::error_code move(const std::string& from, const std::string& to) const;
    // Never fails.
    void remove(const std::string& imagePath) const;
    // Removes sidecars whose manifest cannot be read or whose image no longer exists in a folder
    // that does (a missing folder may be a volume not mounted yet); returns how many went. For
    // maintenance.
    size_t removeOrphans() const;

    // The manifest in these bytes, read under the sidecar limits of AnnotationInput: nothing beyond
    // them, for JSON that is no manifest, or for a document with numbers that are not finite; the
    // items that stay are clamped.
    static std::optional<SidecarManifest> decodeManifest(const std::vector<uint8_t>& bytes);

    // 1–64 user-perceived characters, each a letter or number in the Unicode sense (with its
    // combining marks; every code point is checked, so no "/" or "." hides inside one), "-" or "_".
    static bool isValidAssetName(std::string_view name);

private:
    std::string root_;
};

}  // namespace capture
