#pragma once
// Which tinted film lies over the screen outside a selection: white over a dark backdrop, black
// over a light one, with a dead band between the thresholds so the film does not flicker while the
// brightness hovers near the middle.

#include <optional>
#include <string_view>

namespace capture {

enum class SelectionFilm { light, dark };

std::string_view rawValue(SelectionFilm film);
std::optional<SelectionFilm> selectionFilmFromRawValue(std::string_view raw);
// The film colour's grey level: 1 for light (white), 0 for dark (black).
double white(SelectionFilm film);
double opacity(SelectionFilm film);

struct SelectionFilmState {
    SelectionFilm film = SelectionFilm::light;

    static constexpr double darkBelow = 0.4;
    static constexpr double lightAbove = 0.6;

    // Takes the backdrop's mean luminance (0…1) and returns the film to use from now on.
    SelectionFilm update(double luminance);

    friend bool operator==(const SelectionFilmState&, const SelectionFilmState&) = default;
};

}  // namespace capture
