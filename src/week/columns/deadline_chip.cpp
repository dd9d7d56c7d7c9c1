/*
 * Measures and paints the chip of a task due on a day, in two steps that have to agree.
 * layoutDeadlineChip breaks the title into one or two lines for a given width and works out the
 * height; paintDeadlineChip later draws those stored lines into a box without breaking them again.
 * Both build on the same padding, square, gap and fonts, so a change to the arithmetic of one has
 * to be made in the other. The box is expected to have the width and height of the layout.
 */
#include "week/columns/deadline_chip.h"

#include "ui/theme/colors.h"
#include "ui/theme/typography.h"
#include "week/week_icons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace tav::week {

namespace {

constexpr double kPadding = 8;
constexpr double kSquare = 22;
constexpr double kGap = 8;

QFont titleFont()
{
    return ui::bodyFont(11, 600);
}

QFont labelFont()
{
    QFont font = ui::bodyFont(9, 700);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return font;
}

QFont badgeFont()
{
    return ui::bodyFont(8, 700);
}

} // namespace

QColor deadlineColor(DeadlineState state)
{
    return state == DeadlineState::today ? ui::argb(0xFFF59E0B) : ui::argb(0xFFEF4444);
}

DeadlineChipText layoutDeadlineChip(const QString &title, double width)
{
    DeadlineChipText text;
    // The title gets what the paddings, the square and the gap leave: a 150 px chip gives 150 - 16
    // - 22 - 8 = 104. The floor of 10 keeps the line width positive in a very narrow column.
    const double inner = std::max(10.0, width - 2 * kPadding - kSquare - kGap);
    const QFont font = titleFont();
    const QFontMetricsF metrics(font);
    QString single = title;
    single.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (metrics.horizontalAdvance(single) <= inner) {
        text.titleLines = {single};
    } else {
        // Lays out just the first line, to learn where it breaks; the rest becomes the second
        // line, elided if too long. Breaking anywhere lets a word wider than the line split as
        // well.
        QTextLayout layout(single, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine first = layout.createLine();
        first.setLineWidth(inner);
        layout.endLayout();
        text.titleLines.append(single.mid(first.textStart(), first.textLength()).trimmed());
        text.titleLines.append(metrics.elidedText(
            single.mid(first.textStart() + first.textLength()), Qt::ElideRight, inner));
    }
    // With title lines of 15 px and a label of 12 px, two lines make 30 + 2 + 12 = 44 and a chip
    // of 16 + 44 = 60. Text shorter than the square leaves the height to the square.
    const double textHeight
        = metrics.height() * text.titleLines.size() + 2 + QFontMetricsF(labelFont()).height();
    text.height = std::ceil(2 * kPadding + std::max(kSquare, textHeight));
    return text;
}

void paintDeadlineChip(QPainter &painter, const QRectF &box, const DeadlineChipText &text,
    DeadlineState state, double hoverProgress, const ui::AppTheme &theme)
{
    const QColor color = deadlineColor(state);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double scale = 1 + 0.02 * hoverProgress;
    if (scale != 1) {
        // Scaling works from the origin, so the centre is moved there and back; otherwise the chip
        // would drift as it grows.
        painter.translate(box.center());
        painter.scale(scale, scale);
        painter.translate(-box.center());
    }
    QPainterPath path;
    path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(path, theme.palette.card);
    painter.fillPath(path, ui::withOpacity(color, 0.12));
    painter.setPen(QPen(color, 1));
    painter.drawPath(path);

    const QRectF square(box.left() + kPadding, box.top() + kPadding, kSquare, kSquare);
    QPainterPath squarePath;
    squarePath.addRoundedRect(square, 6, 6);
    painter.fillPath(squarePath, ui::withOpacity(color, 0.2));
    ui::drawGlyph(painter, square, icons::deadline, 12, color);

    const double left = square.right() + kGap;
    // Comes to the same width as inner in the layout, above its floor of 10.
    const double width = box.right() - kPadding - left;
    const QFontMetricsF titleMetrics(titleFont());
    double y = box.top() + kPadding;
    painter.setFont(titleFont());
    painter.setPen(theme.palette.text);
    for (const QString &line : text.titleLines) {
        painter.drawText(QRectF(left, y, width, titleMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += titleMetrics.height();
    }
    y += 2;
    const QFont label = labelFont();
    const QFontMetricsF labelMetrics(label);
    painter.setFont(label);
    painter.setPen(color);
    const QString word = QStringLiteral("DEADLINE");
    painter.drawText(QRectF(left, y, width, labelMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, word);
    if (state == DeadlineState::overdue) {
        const QFont badge = badgeFont();
        const QFontMetricsF badgeMetrics(badge);
        const QString overdue = QStringLiteral("OVERDUE");
        const double badgeLeft = left + labelMetrics.horizontalAdvance(word) + 6;
        // Centres the badge on the label's line, with 4 px beside its text and 1 px above and
        // below.
        const QRectF badgeBox(badgeLeft,
            y + (labelMetrics.height() - badgeMetrics.height() - 2) / 2,
            badgeMetrics.horizontalAdvance(overdue) + 8, badgeMetrics.height() + 2);
        QPainterPath badgePath;
        badgePath.addRoundedRect(badgeBox, 3, 3);
        painter.fillPath(badgePath, ui::argb(0xFFEF4444));
        painter.setFont(badge);
        painter.setPen(Qt::white);
        painter.drawText(badgeBox, Qt::AlignCenter | Qt::TextSingleLine, overdue);
    }
    painter.restore();
}

} // namespace tav::week
