#pragma once

// What a drag of event cards carries and which events it moves.

#include "model/records/event.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QStringList>

#include <optional>

namespace tav::week {

using model::Event;

// The MIME type of dragged event cards. The drop targets take it only from this process.
inline constexpr char kEventDragMimeType[] = "application/x-tavrino-week-events";

struct EventDragData
{
    QStringList ids; // in drag order
    double grabOffsetY = 0; // where the card was taken, from its top
};

// "<process id>\n<grab offset>\n<id>\n<id>...": the payload of a drag started here.
QByteArray encodeEventDrag(const EventDragData &data);
// The payload when it was made by this process and is well formed; none otherwise.
std::optional<EventDragData> decodeEventDrag(const QByteArray &bytes);

// The events a drag started on a card moves: the selection in day order when the card is
// selected among others (ids no longer listed are left out), else the card's event alone.
QList<Event> dragPayload(
    const Event &card, const QSet<QString> &selection, const QList<Event> &events);

} // namespace tav::week
