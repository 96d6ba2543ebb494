#include "BriskletCapture/Tools/CommandLine.h"

#include <ostream>

#include "Platform/Recognition/ImageRecognition.h"

namespace capture::app::CommandLine {

Readers standardReaders() {
    Readers readers;
    readers.text = [](const Url& file) {
        std::vector<std::string> lines;
        for (const auto& line : platform::ImageRecognition::text(file)) lines.push_back(line.text);
        return lines;
    };
    readers.codes = [](const Url& file) { return platform::ImageRecognition::codes(file); };
    return readers;
}

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    return run(arguments, out, err, standardReaders());
}

}  // namespace capture::app::CommandLine
