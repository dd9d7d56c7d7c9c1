#pragma once

// When a node's label is committed while and after editing, and when its height is fitted to
// the text. Plain functions, no window.

#include "model/records/brainstorm_node.h"

#include <QString>

#include <optional>

namespace tav::brainstorm {

// The pause in typing after which the label is stored live.
inline constexpr int kLiveLabelDelayMs = 150;

// After a click on a link in a label, neither another click opens a link nor a double click
// starts editing for this long.
inline constexpr qint64 kLinkClickGuardMs = 700;
// Whether a click at nowMs falls in the guard of the last link click (none: no link clicked).
bool withinLinkClickGuard(std::optional<qint64> lastLinkClickMs, qint64 nowMs);

// While typing: the text to store after the pause, none when nothing is to be stored (blank, a
// "/" command being typed, or the stored label unchanged).
std::optional<QString> liveLabelCommit(const QString &editorText, const QString &storedLabel);
// When editing ends: whether the trimmed text is to be offered as a slash command first.
bool isSlashCommand(const QString &editorText);
// When editing ends (and no command took the text): the label to store, none when blank or
// unchanged.
std::optional<QString> finalLabelCommit(const QString &editorText, const QString &storedLabel);

// While typing the box grows and shrinks with the text: the new height when it differs by
// more than half a unit.
std::optional<double> heightWhileTyping(double required, double height);
// After the first frame, after a record change and at the end of a resize the box only grows.
std::optional<double> grownHeight(double required, double height, double slack = 0.0);
// A record change that may need a taller box: font size, border width, outline colour, width or
// label changed, and the view is neither resizing nor editing.
bool needsHeightCheck(const model::BrainstormNode &before, const model::BrainstormNode &after,
    bool resizing, bool editing);

} // namespace tav::brainstorm
