#pragma once

// The rules of copying, pasting and duplicating nodes, of the choice between pasting nodes and
// pasting an image, and of the text commands typed into a node label ("/task", "/img",
// "/link"). Plain values, no window.

#include "brainstorm/logic/view/viewport.h"
#include "model/records/brainstorm_node.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

namespace tav::brainstorm {

using model::BrainstormNode;

// The box of a group of nodes: from the smallest x and y to the largest x + width and y + height.
// An empty rectangle for no nodes.
QRectF groupBounds(const QList<BrainstormNode> &nodes);

// Where a pasted group's top-left corner goes, in canvas units: the given point; without one the
// group's box is centred on the last pointer when that lies inside the canvas box (left and top
// edges inside, right and bottom outside), else on the middle of the box.
QPointF pasteTopLeft(const QList<BrainstormNode> &nodes, std::optional<QPointF> topLeft,
    QPointF lastPointer, QSizeF viewportSize, const Viewport &viewport);

// The top-left of a duplicate of the nodes: 30 units right of and below their smallest x and y.
// None for no nodes.
std::optional<QPointF> duplicateTopLeft(const QList<BrainstormNode> &nodes);

// The connections of a pasted copy: the entries with at least three ":"-parts whose target was
// copied too, with the target replaced by its copy's id and the other parts unchanged. Entries
// to nodes outside the copied set are dropped.
QStringList remapConnections(const QStringList &connections, const QHash<QString, QString> &newIds);

// The values a copy of a node is created with (in the brainstorm given, at the point given),
// and the values stored on it right after.
model::NewNode copyCreationValues(
    const BrainstormNode &source, const QString &brainstormId, double x, double y);
model::NodeChanges copyCompletionChanges(const BrainstormNode &source);

// Paste pastes the copied nodes unless the system clipboard's image changed since the copy
// (its byte length differs from the one noted at the copy), or nothing was copied.
enum class PasteSource { nodes, image };
PasteSource pasteSource(bool haveCopiedNodes, std::optional<qint64> clipboardImageLength,
    std::optional<qint64> imageLengthAtCopy);

// A label text command: "/" and a word, then an optional argument after the first blank.
struct SlashCommand
{
    QString command; // lower-cased
    QString argument; // trimmed; empty when there is none

    friend bool operator==(const SlashCommand &, const SlashCommand &) = default;
};
// None when the trimmed text does not start with "/".
std::optional<SlashCommand> parseSlashCommand(const QString &text);
// "task", "img" and "link".
bool isKnownSlashCommand(const QString &command);
// The title of a "/task" command: the argument, or "Task" when it is empty.
QString taskTitleOf(const SlashCommand &command);
// The label of a "/link" node: the address without a leading lower-case "http://" or
// "https://".
QString linkLabelOf(const QString &address);

} // namespace tav::brainstorm
