// The editor's analysis tasks: redaction of text, faces and people, background removal and text
// extraction. Each captures plain values, does its recognition on the background executor, and
// applies its result on the main executor only while the picture it analysed is still the one
// being edited (the base's generation is the guard against edits made meanwhile).
#include <algorithm>
#include <exception>

#include "CaptureCore/Editor/EditorModel.h"
#include "CaptureCore/Editor/Imaging/ContentEdges.h"
#include "CaptureCore/Editor/Imaging/EditorFilters.h"
#include "CaptureCore/Shared/Diagnostics.h"

namespace capture {

namespace {

constexpr const char* kImageChangedRedact = "이미지가 바뀌었어요. 다시 찾아 주세요.";
constexpr const char* kImageChangedBackground = "이미지가 바뀌었어요. 다시 배경을 제거해 주세요.";
constexpr const char* kNothingFoundSeveral = "가릴 곳을 찾지 못했어요.";
constexpr const char* kRedactedSuffix = "곳을 가렸어요. 저장 전에 확인하세요.";
constexpr const char* kBackgroundFailed = "배경을 지우지 못했어요.";
constexpr const char* kBackgroundRemoved = "배경을 지웠어요.";
constexpr const char* kBackgroundRemovedCropped = "배경을 지우고 피사체에 맞춰 잘랐어요.";
constexpr const char* kTextCopiedTitle = "글자를 복사했어요";
constexpr const char* kNoTextTitle = "글자를 찾지 못했어요";
constexpr const char* kAnalysisUnavailable = "이 분석은 이 시스템에서 쓸 수 없어요.";
constexpr const char* kBackgroundUnavailable = "배경 제거는 이 시스템에서 쓸 수 없어요.";

const char* nothingFound(EditorModel::RedactTarget target) {
    switch (target) {
        case EditorModel::RedactTarget::text:
            return "가릴 개인 정보를 찾지 못했어요.";
        case EditorModel::RedactTarget::faces:
            return "얼굴을 찾지 못했어요.";
        case EditorModel::RedactTarget::people:
            return "사람을 찾지 못했어요.";
    }
    return kNothingFoundSeveral;
}

const char* targetName(EditorModel::RedactTarget target) {
    switch (target) {
        case EditorModel::RedactTarget::text:
            return "text";
        case EditorModel::RedactTarget::faces:
            return "faces";
        case EditorModel::RedactTarget::people:
            return "people";
    }
    return "";
}

std::string describe(const std::exception_ptr& error) { return exceptionText(error, kAnalysisUnavailable); }

struct Found {
    EditorModel::RedactTarget target;
    Rect topLeft;
};

}  // namespace

void EditorModel::setImage(Image image, AnnotationDocument doc) {
    record();
    base_ = std::move(image);
    ++baseGeneration_;
    doc_ = std::move(doc);
    changed();
    resetCropDraft();
}

void EditorModel::redact(const std::vector<RedactTarget>& targets) {
    if (processing_ || targets.empty()) return;
    const Image picture = adjustedForAnalysis();
    const double scale = doc_.scale;
    const int64_t generation = baseGeneration_;
    processing_ = true;
    message_.clear();
    publish();
    std::weak_ptr<EditorModel> weak = weak_from_this();
    services_.background->post([weak, main = services_.mainThread, picture, scale, generation, targets,
                                text = services_.sensitiveTextRegions, faces = services_.faceRegions,
                                people = services_.peopleRegions] {
        std::vector<Found> found;
        std::exception_ptr error;
        try {
            for (RedactTarget target : targets) {
                const auto& find = target == RedactTarget::text ? text : target == RedactTarget::faces ? faces : people;
                if (!find) throw std::runtime_error(kAnalysisUnavailable);
                for (Rect r : find(picture)) {
                    if (target == RedactTarget::faces) r = RedactGeometry::expandFace(r);
                    found.push_back({target, r});
                }
            }
        } catch (...) {
            error = std::current_exception();
        }
        main->post([weak, found = std::move(found), error, picture, scale, generation, targets] {
            auto self = weak.lock();
            if (!self) return;
            self->processing_ = false;
            if (error) {
                self->setMessage(describe(error));
                return;
            }
            if (self->baseGeneration_ != generation) {
                self->setMessage(kImageChangedRedact);
                return;
            }
            if (found.empty()) {
                self->setMessage(targets.size() == 1 ? nothingFound(targets.front()) : kNothingFoundSeveral);
                return;
            }
            const Rect area(0, 0, self->doc_.imageSize.width, self->doc_.imageSize.height);
            std::vector<Annotation> items;
            for (const Found& f : found) {
                AnnotationStyle style = self->style(AnnotationKind::blur);
                if (f.target == RedactTarget::text && style.blurStyle == BlurStyle::gaussian)
                    style.blurStyle = BlurStyle::pixelate;
                const Rect rect =
                    RedactGeometry::documentRect(f.topLeft, picture.height(), scale).intersection(area);
                if (rect.isNull() || !(rect.width() > 0)) continue;
                // A weak blur leaves text and faces readable: whatever the tool's strength, the
                // cells or the radius are at least a quarter of the box's height.
                if (style.blurStyle != BlurStyle::blackout) style.strength = std::max(style.strength, rect.height() / 4);
                items.emplace_back(Uuid::random(), AnnotationKind::blur, rect, std::vector<Point>{}, std::nullopt, 0,
                                   style);
            }
            self->toSelectTool();
            self->add(items, true);
            std::string names;
            for (RedactTarget t : targets) names += std::string(names.empty() ? "" : ",") + targetName(t);
            logEvent("editor",
                     "auto redact [" + names + "] added " + std::to_string(items.size()) + " areas",
                     Diagnostics::Level::info);
            self->setMessage(std::to_string(items.size()) + kRedactedSuffix);
        });
    });
}

void EditorModel::removeBackground() {
    if (processing_) return;
    if (!services_.cutout) {
        setMessage(kBackgroundUnavailable);
        return;
    }
    const Image picture = base_;
    const bool cropToSubject = prefs_.autoCropSubject;
    const int64_t generation = baseGeneration_;
    processing_ = true;
    publish();
    std::weak_ptr<EditorModel> weak = weak_from_this();
    services_.background->post([weak, main = services_.mainThread, picture, cropToSubject, generation,
                                cut = services_.cutout] {
        Image result;
        std::optional<Rect> crop;
        bool failed = false;
        try {
            result = cut(picture);
            if (result.isNull()) throw std::runtime_error("no subject");
            if (cropToSubject) {
                if (auto bytes = EditorFilters::rgba(result, 0)) {
                    if (auto bounds = ContentEdges::opaqueBounds(EditorFilters::alphaChannel(*bytes), bytes->width,
                                                                 bytes->height, 8))
                        crop = ContentEdges::subjectCrop(*bounds, bytes->width, bytes->height);
                }
            }
        } catch (const std::exception&) {
            failed = true;
        }
        main->post([weak, result, crop, failed, generation] {
            auto self = weak.lock();
            if (!self) return;
            self->processing_ = false;
            if (failed) {
                self->setMessage(kBackgroundFailed);
                return;
            }
            if (self->baseGeneration_ != generation) {
                self->setMessage(kImageChangedBackground);
                return;
            }
            AnnotationDocument doc = self->doc_;
            doc.backgroundRemoved = true;
            if (crop) doc.applyCrop(RedactGeometry::documentRect(*crop, result.height(), doc.scale));
            self->setImage(result, std::move(doc));
            if (auto canvas = self->canvas_.lock()) {
                canvas->setFitting(true);
                canvas->applyFit();
            }
            self->setMessage(crop ? kBackgroundRemovedCropped : kBackgroundRemoved);
        });
    });
}

void EditorModel::extractText() {
    const Image picture = adjustedForAnalysis();
    services_.background->post([main = services_.mainThread, picture, read = services_.textLines,
                                copy = services_.copyText, notify = services_.notify] {
        std::vector<std::string> lines;
        std::optional<std::string> failure;
        try {
            if (!read) throw std::runtime_error(kAnalysisUnavailable);
            lines = read(picture);
        } catch (const std::exception& e) {
            // Reported as it is: a missing language file is no "nothing found".
            failure = e.what();
        }
        main->post([lines = std::move(lines), failure, copy, notify] {
            if (!lines.empty()) {
                std::string text;
                for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
                if (copy) copy(text);
                if (notify) notify(kTextCopiedTitle, std::to_string(lines.size()) + "줄");
                return;
            }
            if (notify) notify(kNoTextTitle, failure);
        });
    });
}

}  // namespace capture
