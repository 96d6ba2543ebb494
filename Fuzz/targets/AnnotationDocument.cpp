// Annotation documents arrive from sidecars on disk and from the clipboard: any bytes must either
// decode or be refused, and whatever decodes must encode and read back the same. Documents are
// read and written in one pass; that reader and writer must agree with the tree's on every input.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "CaptureCore/Editor/Annotations/AnnotationDocument.h"

using namespace capture;

namespace {
bool mentions(std::string_view text, const std::string& id) {
    return std::search(text.begin(), text.end(), id.begin(), id.end(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
           }) != text.end();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<AnnotationDocument> onePass;
    try {
        onePass = annotationDocumentFromJson(text);
    } catch (const DecodingError&) {
    }

    Json json;
    try {
        json = coding::parse(text);
    } catch (const std::exception&) {
        if (onePass) std::abort();  // read in one pass what is not JSON
        return 0;
    }
    (void)decodeAnnotationList(json);
    AnnotationDocument document;
    try {
        document = coding::decode<AnnotationDocument>(json);
    } catch (const DecodingError&) {
        if (onePass) std::abort();
        return 0;
    }
    if (!onePass || onePass->annotations.size() != document.annotations.size()) std::abort();
    // Items without a readable id get fresh ones on each read: only those may differ.
    for (size_t i = 0; i < document.annotations.size(); ++i) {
        Uuid& id = onePass->annotations[i].id;
        if (id == document.annotations[i].id) continue;
        if (mentions(text, id.string()) || mentions(text, document.annotations[i].id.string())) std::abort();
        id = document.annotations[i].id;
    }
    std::string once;
    try {
        once = coding::serialize(coding::encode(document));
    } catch (const EncodingError&) {
        return 0;  // only non-finite numbers are refused, and JSON cannot hold them
    }
    if (annotationDocumentJson(*onePass) != once) std::abort();
    const auto back = coding::decode<AnnotationDocument>(coding::parse(once));
    if (coding::serialize(coding::encode(back)) != once) std::abort();
    if (annotationDocumentJson(annotationDocumentFromJson(once)) != once) std::abort();
    for (const Annotation& a : back.annotations) {
        (void)a.bounds();
        (void)a.contains({1, 1}, 4);
        (void)a.handles(20);
    }
    return 0;
}
