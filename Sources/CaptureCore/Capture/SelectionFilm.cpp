#include "CaptureCore/Capture/SelectionFilm.h"

namespace capture {

std::string_view rawValue(SelectionFilm film) { return film == SelectionFilm::light ? "light" : "dark"; }

std::optional<SelectionFilm> selectionFilmFromRawValue(std::string_view raw) {
    if (raw == "light") return SelectionFilm::light;
    if (raw == "dark") return SelectionFilm::dark;
    return std::nullopt;
}

double white(SelectionFilm film) { return film == SelectionFilm::light ? 1.0 : 0.0; }

double opacity(SelectionFilm film) { return film == SelectionFilm::light ? 0.15 : 0.12; }

SelectionFilm SelectionFilmState::update(double luminance) {
    if (luminance < darkBelow)
        film = SelectionFilm::light;
    else if (luminance > lightAbove)
        film = SelectionFilm::dark;
    return film;
}

}  // namespace capture
