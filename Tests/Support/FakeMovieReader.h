#pragma once
// A movie reader that answers what the test set and remembers what it was asked.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/MovieReader.h"

namespace capture::test {

class FakeMovieReader : public platform::MovieReader {
public:
    platform::MovieFacts answerFacts;
    std::optional<Image> answerFrame;

    platform::MovieFacts facts(const std::string& path) const override {
        std::lock_guard lock(mutex_);
        asked_.push_back({path, 0});
        return answerFacts;
    }
    std::optional<Image> firstFrame(const std::string& path, int maxPixels) const override {
        std::lock_guard lock(mutex_);
        asked_.push_back({path, maxPixels});
        return answerFrame;
    }

    struct Question {
        std::string path;
        int maxPixels = 0;  // 0 for facts
    };
    std::vector<Question> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::vector<Question> asked_;
};

}  // namespace capture::test
