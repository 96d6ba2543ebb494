#pragma once
// A translator that answers from a script: each call takes the next answer (a translation, or a
// TranslationError's text when it begins with "!"), and the last one repeats. It records what it
// was asked, from whichever thread asked.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "CaptureCore/Tools/Translation.h"

namespace capture::test {

class FakeTranslator : public Translator {
public:
    explicit FakeTranslator(std::vector<std::string> answers = {"traducción"}) : answers_(std::move(answers)) {}

    std::string translate(const std::string& text, const std::string& target) const override {
        std::lock_guard lock(mutex_);
        calls_.emplace_back(text, target);
        const std::string& answer = answers_[std::min(next_++, answers_.size() - 1)];
        if (!answer.empty() && answer[0] == '!') throw TranslationError::pairUnavailable(answer.substr(1), target);
        return answer;
    }

    std::vector<std::pair<std::string, std::string>> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> answers_;
    mutable size_t next_ = 0;
    mutable std::vector<std::pair<std::string, std::string>> calls_;
};

}  // namespace capture::test
