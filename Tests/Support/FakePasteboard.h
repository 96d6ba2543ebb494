#pragma once
// An in-memory clipboard that counts how often its content was read and replaced.

#include <QMimeData>
#include <memory>

#include "Platform/Qt/Pasteboard.h"

namespace capture::test {

class FakePasteboard : public platform::Pasteboard {
public:
    const QMimeData* content() const override {
        ++reads;
        return content_.get();
    }
    void setContent(std::unique_ptr<QMimeData> content) override {
        content_ = std::move(content);
        ++writes;
    }

    int writes = 0;
    mutable int reads = 0;

private:
    std::unique_ptr<QMimeData> content_;
};

}  // namespace capture::test
