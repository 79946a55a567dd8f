#pragma once

#include <QStringList>
#include <initializer_list>
#include <utility>

class QWidget;

namespace window {

// The width, in logical pixels, that the control's style gives its caption: the inside of a
// label, the label area of a push button or a check box. 0 for other controls.
int CaptionRoom(const QWidget& control, const QString& caption);

// Shrinks the control's font in steps of a quarter point, from the size it has now, until
// every caption in `captions` fits its CaptionRoom whole; the control keeps its place and
// size. A font that fits already is left as it is; below 6 points it shrinks no further (the
// caption may then be cut).
void FitCaptions(QWidget& control, const QStringList& captions);

// Fits each control of a group read together, such as the legend, as FitCaptions does, then
// gives every one of them the smallest size that any of them needed, so that the group keeps
// one size.
void FitCaptionsTogether(std::initializer_list<std::pair<QWidget*, QStringList>> group);

}  // namespace window
