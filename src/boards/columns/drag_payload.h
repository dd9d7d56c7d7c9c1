#pragma once

// What card and column drags carry: the id of the stored record, tagged with this process, so a
// drop acts on the stored record by id and drops from other programs are refused.

#include <QCoreApplication>
#include <QMimeData>
#include <QString>

#include <optional>

namespace tav::boards {

inline QString cardMimeType()
{
    return QStringLiteral("application/x-tavrino-card");
}
inline QString columnMimeType()
{
    return QStringLiteral("application/x-tavrino-column");
}

inline QMimeData *makeDragPayload(const QString &mimeType, const QString &id)
{
    auto *data = new QMimeData;
    data->setData(mimeType,
        (QString::number(QCoreApplication::applicationPid()) + QLatin1Char('|') + id).toUtf8());
    return data;
}

// The id a drag carries, when it is of that kind and comes from this process.
inline std::optional<QString> dragPayloadId(const QMimeData *data, const QString &mimeType)
{
    if (!data || !data->hasFormat(mimeType))
        return std::nullopt;
    const QString text = QString::fromUtf8(data->data(mimeType));
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    if (bar <= 0 || text.left(bar) != QString::number(QCoreApplication::applicationPid()))
        return std::nullopt;
    const QString id = text.mid(bar + 1);
    if (id.isEmpty())
        return std::nullopt;
    return id;
}

// Whether a card or column drag of the board is under way (its nested event loop runs).
inline int &boardDragDepth()
{
    static int depth = 0;
    return depth;
}
inline bool isBoardDragRunning()
{
    return boardDragDepth() > 0;
}
struct BoardDragScope
{
    BoardDragScope() { ++boardDragDepth(); }
    ~BoardDragScope() { --boardDragDepth(); }
    BoardDragScope(const BoardDragScope &) = delete;
    BoardDragScope &operator=(const BoardDragScope &) = delete;
};

} // namespace tav::boards
