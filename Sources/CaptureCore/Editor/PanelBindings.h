#pragma once
// The two ways a panel control edits the open document, as values a widget keeps:
//
// DocBinding: one field of the document. Writing a value changes a copy; a copy equal to the
// document records nothing; otherwise the snapshot is recorded under "doc." + key (successive
// writes of one key less than 1 s apart are one undo step) and the copy becomes the document.
// StyleBinding: one field of the style the option bar shows (EditorModel::currentStyle), written
// through EditorModel::editStyle under "style." + key.
//
// A slider drag framed by beginGesture()/endGesture() is one step whatever the binding records
// meanwhile. Thread: main. The model must outlive the binding.
//
// Usage: auto dim = docBinding(model, &AnnotationDocument::spotlightDim, "spotlightDim");
//        auto colour = docBinding(model, &AnnotationDocument::watermark, &Watermark::color, "watermark.color");
//        auto width = styleBinding(model, &AnnotationStyle::width, "width");  width.set(4);

#include <functional>
#include <string>
#include <utility>

#include "CaptureCore/Editor/EditorModel.h"

namespace capture {

template <class T>
class DocBinding {
public:
    using Get = std::function<T(const AnnotationDocument&)>;
    using Set = std::function<void(AnnotationDocument&, const T&)>;

    DocBinding(EditorModel& model, std::string key, Get get, Set set)
        : model_(&model), key_(std::move(key)), get_(std::move(get)), set_(std::move(set)) {}

    const std::string& key() const { return key_; }
    T get() const { return get_(model_->doc()); }
    void set(const T& value) const {
        AnnotationDocument copy = model_->doc();
        set_(copy, value);
        model_->commit(std::move(copy), "doc." + key_);
    }

private:
    EditorModel* model_;
    std::string key_;
    Get get_;
    Set set_;
};

template <class T>
DocBinding<T> docBinding(EditorModel& model, T AnnotationDocument::*field, std::string key) {
    return DocBinding<T>(
        model, std::move(key), [field](const AnnotationDocument& d) { return d.*field; },
        [field](AnnotationDocument& d, const T& v) { d.*field = v; });
}

// A field of a part of the document, such as the watermark's colour.
template <class Part, class T>
DocBinding<T> docBinding(EditorModel& model, Part AnnotationDocument::*part, T Part::*field, std::string key) {
    return DocBinding<T>(
        model, std::move(key), [part, field](const AnnotationDocument& d) { return d.*part.*field; },
        [part, field](AnnotationDocument& d, const T& v) { d.*part.*field = v; });
}

template <class T>
class StyleBinding {
public:
    StyleBinding(EditorModel& model, T AnnotationStyle::*field, std::string key)
        : model_(&model), field_(field), key_(std::move(key)) {}

    const std::string& key() const { return key_; }
    T get() const { return model_->currentStyle().*field_; }
    void set(const T& value) const {
        auto field = field_;
        model_->editStyle(key_, [field, value](AnnotationStyle& s) { s.*field = value; });
    }

private:
    EditorModel* model_;
    T AnnotationStyle::*field_;
    std::string key_;
};

template <class T>
StyleBinding<T> styleBinding(EditorModel& model, T AnnotationStyle::*field, std::string key) {
    return StyleBinding<T>(model, field, std::move(key));
}

}  // namespace capture
