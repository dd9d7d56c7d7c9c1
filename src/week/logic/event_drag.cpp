/*
 * Packs a drag of event cards into newline-separated text, reads it back, and picks the events the
 * drag moves. The process id on the first line ties a payload to the running program, and decoding
 * rejects the whole payload at the first malformed part.
 */
#include "week/logic/event_drag.h"

#include "week/logic/day_events.h"

#include <QCoreApplication>

#include <cmath>

namespace tav::week {

namespace {

// More ids than any week could show; a longer payload is not ours.
constexpr qsizetype kMaxIds = 100'000;
constexpr qsizetype kMaxIdLength = 256;

} // namespace

QByteArray encodeEventDrag(const EventDragData &data)
{
    QByteArray out = QByteArray::number(QCoreApplication::applicationPid());
    out += '\n';
    out += QByteArray::number(data.grabOffsetY);
    for (const QString &id : data.ids) {
        out += '\n';
        out += id.toUtf8();
    }
    return out;
}

std::optional<EventDragData> decodeEventDrag(const QByteArray &bytes)
{
    const QList<QByteArray> lines = bytes.split('\n');
    // Process id, grab offset and at least one id are required, so a drag encoded without ids does
    // not decode.
    if (lines.size() < 3 || lines.size() > kMaxIds + 2)
        return std::nullopt;
    bool ok = false;
    const qint64 pid = lines[0].toLongLong(&ok);
    if (!ok || pid != QCoreApplication::applicationPid())
        return std::nullopt;
    EventDragData data;
    data.grabOffsetY = lines[1].toDouble(&ok);
    // The number parser also accepts "inf" and "nan", which would spoil position arithmetic.
    if (!ok || !std::isfinite(data.grabOffsetY))
        return std::nullopt;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        if (lines[i].isEmpty() || lines[i].size() > kMaxIdLength)
            return std::nullopt;
        data.ids.append(QString::fromUtf8(lines[i]));
    }
    return data;
}

QList<Event> dragPayload(
    const Event &card, const QSet<QString> &selection, const QList<Event> &events)
{
    if (!selection.contains(card.id) || selection.size() <= 1)
        return {card};
    QList<Event> chosen;
    // Walking the list gives a fixed order for ties, which the unordered selection set could not.
    for (const Event &event : events)
        if (selection.contains(event.id))
            chosen.append(event);
    return orderEventsByDay(chosen);
}

} // namespace tav::week
