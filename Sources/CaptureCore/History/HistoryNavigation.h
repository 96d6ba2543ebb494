#pragma once
// Where an arrow key moves the keyboard focus in the history's grid of cards: cards laid out row
// by row from index 0, `columns` to a row, only the last row shorter. Moves never wrap to another
// row and never leave the grid. Pure; thread: any.
//
//   int next = HistoryNavigation::move(focused, count, columns, HistoryNavigation::Direction::down);

namespace capture::HistoryNavigation {

enum class Direction { left, right, up, down };

// The new index; 0 for an index outside the grid; -1 when there is no card.
int move(int index, int count, int columns, Direction direction);

}  // namespace capture::HistoryNavigation
