/*
 * Pure calculations behind pasting, duplicating and slash commands: each function works from its
 * arguments and returns a new value, often an empty one when there is nothing to do. A paste uses
 * them in a fixed order: groupBounds gives the corner from which each copy's offset is measured,
 * copyCreationValues and copyCompletionChanges split a node's fields between the create call and
 * the store that follows, and remapConnections can run only once the table of old to new ids
 * exists. For a command, parseSlashCommand comes first and the other helpers work on its pieces.
 */
#include "brainstorm/logic/editing/canvas_edit_rules.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace tav::brainstorm {

QRectF groupBounds(const QList<BrainstormNode> &nodes)
{
    // Without this return the infinite start values would survive the loop and reach the
    // rectangle.
    if (nodes.isEmpty())
        return {};
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    for (const BrainstormNode &n : nodes) {
        minX = std::min(minX, n.x);
        minY = std::min(minY, n.y);
        maxX = std::max(maxX, n.x + n.width);
        maxY = std::max(maxY, n.y + n.height);
    }
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

QPointF pasteTopLeft(const QList<BrainstormNode> &nodes, std::optional<QPointF> topLeft,
    QPointF lastPointer, QSizeF viewportSize, const Viewport &viewport)
{
    if (topLeft)
        return *topLeft;
    // The far edges count as outside: in an 800 by 600 view a pointer at (800, 10) is rejected and
    // the anchor becomes (400, 300).
    const bool inside = lastPointer.x() >= 0 && lastPointer.y() >= 0
        && lastPointer.x() < viewportSize.width() && lastPointer.y() < viewportSize.height();
    const QPointF anchor
        = inside ? lastPointer : QPointF(viewportSize.width() / 2, viewportSize.height() / 2);
    const QRectF box = groupBounds(nodes);
    // The anchor is converted before subtracting, because the box is already in canvas units. A
    // canvas anchor of (500, 300) and a 200 by 100 box give (400, 250).
    return viewport.toCanvas(anchor) - QPointF(box.width() / 2, box.height() / 2);
}

std::optional<QPointF> duplicateTopLeft(const QList<BrainstormNode> &nodes)
{
    if (nodes.isEmpty())
        return std::nullopt;
    return groupBounds(nodes).topLeft() + QPointF(30, 30);
}

QStringList remapConnections(const QStringList &connections, const QHash<QString, QString> &newIds)
{
    QStringList out;
    for (const QString &text : connections) {
        QStringList parts = text.split(QLatin1Char(':'));
        // With "a" copied as "b", "a:right:left" becomes "b:right:left", while "a:right" has only
        // two parts and is dropped.
        if (parts.size() < 3)
            continue;
        const auto target = newIds.constFind(parts.first());
        if (target == newIds.constEnd())
            continue;
        parts.first() = *target;
        out.append(parts.join(QLatin1Char(':')));
    }
    return out;
}

model::NewNode copyCreationValues(
    const BrainstormNode &source, const QString &brainstormId, double x, double y)
{
    model::NewNode values;
    values.mindmapId = brainstormId;
    values.x = x;
    values.y = y;
    values.colorIndex = source.colorIndex;
    values.label = source.label;
    values.shape = source.shape;
    values.imagePath = source.imagePath;
    values.width = source.width;
    values.height = source.height;
    values.description = source.description;
    values.size = source.size;
    values.penPoints = source.penPoints;
    return values;
}

// Holds the fields that copyCreationValues does not pass on. Pen points are in both sets, but are
// assigned here only when the source has some.
model::NodeChanges copyCompletionChanges(const BrainstormNode &source)
{
    model::NodeChanges c;
    c.cornerRadius = source.cornerRadius;
    c.strokeColorIndex = source.strokeColorIndex;
    c.fillColorIndex = source.fillColorIndex;
    c.strokeWidth = source.strokeWidth;
    c.fontSize = source.fontSize;
    c.rotation = source.rotation;
    c.opacity = source.opacity;
    if (source.penPoints)
        c.penPoints = source.penPoints;
    return c;
}

PasteSource pasteSource(bool haveCopiedNodes, std::optional<qint64> clipboardImageLength,
    std::optional<qint64> imageLengthAtCopy)
{
    if (!haveCopiedNodes)
        return PasteSource::image;
    // With a noted length of 5000, a clipboard image of 5000 bytes still pastes the nodes and one
    // of 6200 pastes the image. If no image was there at the copy, one found now counts as new.
    if (!clipboardImageLength || clipboardImageLength == imageLengthAtCopy)
        return PasteSource::nodes;
    return PasteSource::image;
}

std::optional<SlashCommand> parseSlashCommand(const QString &text)
{
    const QString t = text.trimmed();
    if (!t.startsWith(QLatin1Char('/')))
        return std::nullopt;
    const QString rest = t.mid(1);
    qsizetype blank = -1;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest.at(i).isSpace()) {
            blank = i;
            break;
        }
    }
    SlashCommand command;
    command.command = (blank < 0 ? rest : rest.left(blank)).toLower();
    // The second trim removes further blanks after the first: "/IMG  a b" gives "img" and "a b". A
    // lone "/" gives an empty command, which isKnownSlashCommand rejects.
    command.argument = blank < 0 ? QString() : rest.mid(blank + 1).trimmed();
    return command;
}

bool isKnownSlashCommand(const QString &command)
{
    return command == QLatin1String("task") || command == QLatin1String("img")
        || command == QLatin1String("link");
}

QString taskTitleOf(const SlashCommand &command)
{
    return command.argument.isEmpty() ? QStringLiteral("Task") : command.argument;
}

QString linkLabelOf(const QString &address)
{
    static const QRegularExpression scheme(QStringLiteral("^https?://"));
    QString label = address;
    const QRegularExpressionMatch match = scheme.match(label);
    if (match.hasMatch())
        label.remove(match.capturedStart(), match.capturedLength());
    return label;
}

} // namespace tav::brainstorm
