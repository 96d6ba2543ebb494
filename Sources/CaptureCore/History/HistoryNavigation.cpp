#include "CaptureCore/History/HistoryNavigation.h"

namespace capture::HistoryNavigation {

int move(int index, int count, int columns, Direction direction) {
    if (count < 1) return -1;
    if (index < 0 || index >= count) return 0;
    if (columns < 2) columns = 1;
    switch (direction) {
        case Direction::left:
            return index % columns == 0 ? index : index - 1;
        case Direction::right:
            if (index % columns == columns - 1) return index;
            return index + 1 < count ? index + 1 : index;
        case Direction::up:
            return static_cast<long long>(index) - columns >= 0 ? index - columns : index;
        case Direction::down:
            return static_cast<long long>(index) + columns < count ? index + columns : index;
    }
    return index;
}

}  // namespace capture::HistoryNavigation
