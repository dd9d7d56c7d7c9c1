/*
 * Measures event cards and paints them from the measured result. A column first calls measureCard
 * for heights, then completeCardText for a card about to be shown, then paintEventCard; layoutCard
 * does the measuring and the line breaking in one go. Painting draws the lines it is given and
 * breaks none itself. Measuring and painting share the same fonts, padding and icon column, so a
 * change to one of these must reach both or texts will no longer fit their boxes.
 */
#include "week/cards/event_card_painter.h"

#include "ui/theme/colors.h"
#include "ui/theme/icons.h"
#include "ui/theme/palette_colors.h"
#include "ui/theme/themed_border.h"
#include "ui/theme/typography.h"
#include "week/week_icons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace tav::week {

namespace {

constexpr double kTitlePixels = 12;
constexpr double kTimePixels = 10;
constexpr double kTimeGap = 4;
constexpr double kPinIcon = 12;
constexpr double kGripIcon = 14;
constexpr double kIconColumn = 18; // room for the pin and the grip right of the texts

// Built on the first call and then kept, so measuring many cards does not create the font each
// time.
const QFont &titleFont()
{
    static const QFont font = ui::bodyFont(kTitlePixels, 500);
    return font;
}

const QFont &timeFont()
{
    static const QFont font = ui::bodyFont(kTimePixels);
    return font;
}

// At most two lines of the title, the second cut with an ellipsis.
QStringList titleLines(const QString &title, double width)
{
    const QFontMetricsF metrics(titleFont());
    QStringList lines;
    // Without room there is still one empty line, so the card keeps the height of a one-line
    // title.
    if (width <= 0)
        return {QString()};
    // Line breaks become blanks; the title is wrapped by width alone. measureCard does the same
    // and must stay in step.
    QString single = title;
    single.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (metrics.horizontalAdvance(single) <= width)
        return {single};
    QTextLayout layout(single, titleFont());
    QTextOption option;
    // Breaks between words where it can and inside a word where it must, so a long unbroken word
    // still fills the first line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    first.setLineWidth(width);
    const QString firstText = single.mid(first.textStart(), first.textLength());
    layout.endLayout();
    lines.append(firstText.trimmed());
    // Untrimmed, so trailing blanks alone can make a second line. measureCard leaves such titles
    // to the full layout for this reason.
    const QString rest = single.mid(first.textStart() + first.textLength());
    if (!rest.isEmpty())
        lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
    return lines;
}

} // namespace

// With duplicate ids the first category wins, as it does in the search through the list below.
QHash<QString, qint64> categoryColorIndex(const QList<EventCategory> &categories)
{
    QHash<QString, qint64> byId;
    for (const EventCategory &category : categories)
        if (!byId.contains(category.id))
            byId.insert(category.id, category.colorIndex);
    return byId;
}

QColor eventCategoryColor(
    const Event &event, const QHash<QString, qint64> &colorIndexById, const ui::AppTheme &theme)
{
    const auto it = colorIndexById.constFind(event.category);
    // An empty category counts as none, even if a listed category has an empty id.
    if (event.category.isEmpty() || it == colorIndexById.constEnd())
        return theme.palette.border;
    return ui::paletteColor(*it);
}

QColor eventCategoryColor(
    const Event &event, const QList<EventCategory> &categories, const ui::AppTheme &theme)
{
    for (const EventCategory &category : categories)
        if (!event.category.isEmpty() && category.id == event.category)
            return ui::paletteColor(category.colorIndex);
    return theme.palette.border;
}

namespace {

// A card 200 wide leaves 200 - 20 - 18 = 162 for the title. The icon column is reserved even when
// no icon shows, so hovering does not rewrap the text.
double titleWidth(double cardWidth)
{
    return cardWidth - 2 * kCardPadding - kIconColumn;
}

CardText cardWithLines(const Event &event, qsizetype lines)
{
    CardText text;
    const QFontMetricsF title(titleFont());
    double height = 2 * kCardPadding + title.height() * double(lines);
    if (event.startTime) {
        text.time = *event.startTime;
        height += kTimeGap + QFontMetricsF(timeFont()).height();
    }
    text.height = std::ceil(height);
    return text;
}

} // namespace

CardText layoutCard(const Event &event, double width)
{
    const QStringList lines = titleLines(event.title, titleWidth(width));
    CardText text = cardWithLines(event, lines.size());
    text.titleLines = lines;
    return text;
}

// Must arrive at the same number of lines as titleLines, because the height is not corrected
// later.
CardText measureCard(const Event &event, double width)
{
    const double inner = titleWidth(width);
    QString single = event.title;
    single.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // A title wider than the card takes two lines: the first breaks before its end, the rest
    // (never empty without trailing blanks) is cut to the second. Anything else is laid out now.
    if (inner <= 0 || single.size() < 2 || single.back().isSpace())
        return layoutCard(event, width);
    if (QFontMetricsF(titleFont()).horizontalAdvance(single) <= inner) {
        CardText text = cardWithLines(event, 1);
        text.titleLines = {single};
        return text;
    }
    CardText text = cardWithLines(event, 2);
    text.linesPending = true;
    return text;
}

// The width must be the one the card was measured with; another could give a different number of
// lines than the height allows for. Calling it again on a finished card costs nothing.
void completeCardText(CardText &text, const Event &event, double width)
{
    if (!text.linesPending)
        return;
    text.titleLines = titleLines(event.title, titleWidth(width));
    text.linesPending = false;
}

void paintEventCard(QPainter &painter, const QRectF &box, const Event &event, const CardText &text,
    const CardLook &look, const ui::AppTheme &theme)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Halfway through the hover, 1 + 0.02 × 0.5 gives a scale of 1.01.
    const double scale = 1 + (kCardHoverScale - 1) * look.hoverProgress;
    if (scale != 1) {
        // Moves the centre to the origin, scales, and moves it back; without this the card would
        // grow away from the painter's origin.
        painter.translate(box.center());
        painter.scale(scale, scale);
        painter.translate(-box.center());
    }
    const QRectF card = box.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(card, kCardRadius, kCardRadius);
    if (!theme.palette.isDark) {
        // A soft shadow under the card that grows while it is hovered.
        const double spread = 1 + 3 * look.hoverProgress;
        // Three translucent layers, the widest first, overlap so that the shadow is darkest near
        // the card. At rest they grow by 1, 0.67 and 0.33 px with alpha 10; fully hovered by 4,
        // 2.67 and 1.33 px with alpha 16. The card's fill then covers their middle.
        for (int i = 3; i >= 1; --i) {
            QPainterPath shade;
            const double grow = spread * i / 3.0;
            shade.addRoundedRect(card.adjusted(-grow / 2, grow / 2, grow / 2, grow),
                kCardRadius + grow, kCardRadius + grow);
            painter.fillPath(shade, QColor(0, 0, 0, int(10 + 6 * look.hoverProgress)));
        }
    }
    painter.fillPath(path, theme.palette.card);
    painter.setPen(QPen(look.border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);

    const QRectF inner = box.adjusted(kCardPadding, kCardPadding, -kCardPadding, -kCardPadding);
    const QFontMetricsF titleMetrics(titleFont());
    painter.setFont(titleFont());
    painter.setPen(theme.palette.text);
    double y = inner.top();
    const double textWidth = inner.width() - kIconColumn;
    // While linesPending is set this list is empty: no title would be drawn and the time would
    // move up to its place. completeCardText has to run first.
    for (const QString &line : text.titleLines) {
        painter.drawText(QRectF(inner.left(), y, textWidth, titleMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += titleMetrics.height();
    }
    if (!text.time.isEmpty()) {
        y += kTimeGap;
        painter.setFont(timeFont());
        painter.setPen(theme.palette.textMuted);
        painter.drawText(QRectF(inner.left(), y, textWidth, QFontMetricsF(timeFont()).height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text.time);
    }
    // Pin and grip share one column: the grip takes the first title line, or the second when a pin
    // is there.
    double iconTop = inner.top();
    if (event.isPinned) {
        ui::drawGlyph(painter,
            QRectF(inner.right() - kIconColumn + 2, iconTop, kPinIcon + 2, titleMetrics.height()),
            icons::pin, kPinIcon, theme.palette.textMuted);
        iconTop += titleMetrics.height();
    }
    if (look.hovered)
        ui::drawGlyph(painter,
            QRectF(inner.right() - kIconColumn + 2, iconTop, kGripIcon + 2, titleMetrics.height()),
            ui::icons::gripVertical, kGripIcon, theme.palette.textMuted);

    // The ring replaces the themed border. Its inset of 0.75 is half the pen width, which keeps
    // the stroke inside the box.
    if (look.selected) {
        painter.setPen(QPen(theme.palette.text, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), kCardRadius, kCardRadius);
    } else {
        ui::themedBorder(theme, kCardRadius).paint(painter, box);
    }
    // Undoes the hover scale, pen, brush and font, so the next card painted with the same painter
    // is not affected.
    painter.restore();
}

} // namespace tav::week
