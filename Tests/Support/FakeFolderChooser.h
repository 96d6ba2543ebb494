#pragma once
// A folder panel that answers from a script and remembers what it was asked.

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "BriskletCapture/Services/FolderChooser.h"

namespace capture::test {

class FakeFolderChooser : public app::FolderChooser {
public:
    // Answers in order; once they run out, the user cancels.
    std::deque<std::optional<Url>> answers;
    // Runs while the panel is "open", as the modal loop would run other work.
    std::function<void()> whileOpen;
    std::vector<app::FolderRequest> requests;

    std::optional<Url> chooseFolder(const app::FolderRequest& request) override {
        requests.push_back(request);
        if (whileOpen) whileOpen();
        if (answers.empty()) return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

}  // namespace capture::test
