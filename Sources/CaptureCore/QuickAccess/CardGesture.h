#pragma once
// What a mouse drag, swipe or scroll on a card means. Translations are in screen points with y
// growing upwards; `edge` is the side the card stack stands at (+1 right, −1 left), so "outward"
// is always towards the edge the card would be swiped off.
//
//   switch (CardGesture::classify(drag, layout.onLeft ? -1 : 1)) { … }

#include "CaptureCore/Shared/Geometry.h"

namespace capture::CardGesture {

enum class Outcome { none, fileDrag, swipe };

// `none` means undecided: the caller asks again on the next drag event.
Outcome classify(Size translation, double edge);
// Strictly more than 80 points or 300 points per second.
bool dismisses(double distance, double velocity);
// Degrees about the card's centre for a horizontal offset.
double tilt(double offset);
// A wheel or trackpad delta counts as a horizontal swipe only when clearly sideways.
bool isHorizontal(double dx, double dy);

}  // namespace capture::CardGesture
