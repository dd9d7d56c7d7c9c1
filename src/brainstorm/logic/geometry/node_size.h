#pragma once

// The size a node needs for its text. Text is measured in the application's text face (IBM Plex
// Mono, weight 500); a QGuiApplication must exist and the bundled fonts should be registered.

#include "model/records/brainstorm_node.h"

#include <QFont>
#include <QSizeF>
#include <QString>

#include <optional>

namespace tav::brainstorm {

using model::BrainstormNode;

// The face of a node's label at the given size.
QFont nodeTextFont(double fontSize);
// The outline width that takes room inside the node: 0 without an outline (negative colour),
// else the stroke width.
double nodeBorderWidth(const BrainstormNode &node);
// The width (80 to 320, whole) and height (40 to 600) that fit the label on one line per
// explicit line break; none for an image node.
std::optional<QSizeF> nodeAutoSize(const BrainstormNode &node);
// The height a node of the given width needs for the text (wrapped, centred) and, when the node
// has a description, for that too; clamped to 40 … 600.
double nodeHeightForWidth(
    const BrainstormNode &node, const QString &text, double width, double border);

} // namespace tav::brainstorm
