#pragma once

// How an event card looks: a rounded box in the card colour with a border in the event's
// category colour, the title on at most two lines, the start time under it, a pin when pinned
// and a grip while hovered; a ring while selected. The day column paints its cards with it and
// takes their heights from it.

#include "model/records/event.h"
#include "ui/theme/app_theme.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace tav::week {

using model::Event;
using model::EventCategory;

inline constexpr double kCardRadius = 8;
inline constexpr double kCardPadding = 10;
inline constexpr double kCardGap = 8;
inline constexpr double kCardHoverScale = 1.02;

// The colour of the event's category: its palette colour, or the theme's border colour when
// the event names no listed category.
QColor eventCategoryColor(
    const Event &event, const QList<EventCategory> &categories, const ui::AppTheme &theme);
// The same through a lookup by id (for views that colour many events).
QHash<QString, qint64> categoryColorIndex(const QList<EventCategory> &categories);
QColor eventCategoryColor(
    const Event &event, const QHash<QString, qint64> &colorIndexById, const ui::AppTheme &theme);

// The laid-out texts of a card at a width.
struct CardText
{
    QStringList titleLines; // one or two, the last cut with an ellipsis when needed
    QString time; // the start time, empty without one
    double height = 0; // the whole card without the gap after it
    bool linesPending = false; // measured only: titleLines are laid out when first painted
};
CardText layoutCard(const Event &event, double width);
// The card's height at a width without laying out a title that takes two lines (it is
// then linesPending): a column measures hundreds of cards and shows a few of them.
CardText measureCard(const Event &event, double width);
// Lays out the title lines a measured card left pending (the card's height stays).
void completeCardText(CardText &text, const Event &event, double width);

struct CardLook
{
    QColor border;
    bool hovered = false;
    bool selected = false;
    double hoverProgress = 0; // 0 at rest, 1 hovered: the scale and shadow between
};

// Paints the card into the box (its unscaled place; the hover scale grows it about its centre).
void paintEventCard(QPainter &painter, const QRectF &box, const Event &event, const CardText &text,
    const CardLook &look, const ui::AppTheme &theme);

} // namespace tav::week
