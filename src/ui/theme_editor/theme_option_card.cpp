/*
 * Draws a theme choice as a card of fixed size: a preview of the offered palette above a row with
 * a glyph, an optional badge, the label and a radio mark. The preview takes its colours from the
 * stored palette, while the frame and the row's texts use the theme in force. The row is laid out
 * from left to right with a running x, and the label gets what is left before the mark. The
 * selection is held both here and in the mark, and setSelected keeps the two alike.
 */
#include "ui/theme_editor/theme_option_card.h"

#include "ui/inputs/radio_mark.h"
#include "ui/theme/colors.h"
#include "ui/theme/icons.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"
#include "ui/theme_editor/palette_preview.h"

#include <QFontMetricsF>
#include <QPainter>

namespace tav::ui {

namespace {

constexpr int kWidth = 168;
constexpr int kPadding = 7;
constexpr int kPreviewHeight = 108;
constexpr int kRowHeight = 18;
// 7 + 108 + 8 = 123, the top of the label row.
constexpr int kRowTop = kPadding + kPreviewHeight + 8;
// 123 + 18 + 2 + 7 = 150, the height of the whole card.
constexpr int kHeight = kRowTop + kRowHeight + 2 + kPadding;

QFont badgeFont()
{
    QFont font = bodyFont(8, 700);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    return font;
}

} // namespace

ThemeOptionCard::ThemeOptionCard(
    const ThemePalette &palette, bool selected, std::function<void()> onTap, QWidget *parent)
    : TapTarget(std::move(onTap), parent)
    , m_palette(palette)
    , m_selected(selected)
    , m_mark(new RadioMark(selected, this))
{
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
    // The mark is taken as 16 px square: x = 168 - 7 - 4 - 16 = 141 and y = 123 + 1 = 124.
    // paintEvent reads this x to find where the label must end.
    m_mark->move(kWidth - kPadding - 4 - 16, kRowTop + (kRowHeight - 16) / 2);
}

void ThemeOptionCard::setSelected(bool selected)
{
    m_selected = selected;
    m_mark->setSelected(selected);
    update();
}

QSize ThemeOptionCard::sizeHint() const
{
    return QSize(kWidth, kHeight);
}

void ThemeOptionCard::paintEvent(QPaintEvent *)
{
    const AppTheme theme = appThemeOf(this);
    const ThemePalette &t = theme.palette;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double border = m_selected ? 2 : 1;
    painter.setPen(QPen(m_selected ? effectiveAccentColor(theme) : t.border, border));
    painter.setBrush(t.raised);
    // A pen is centred on its path, so the frame is inset by half its width: 1 px when selected,
    // 0.5 px otherwise. This keeps the thicker frame inside the widget.
    painter.drawRoundedRect(
        QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2), 12, 12);

    paintPalettePreview(
        painter, QRectF(kPadding, kPadding, kWidth - 2 * kPadding, kPreviewHeight), m_palette);

    double x = kPadding + 4;
    // Runs from x = 11 to 157, which is also the right edge of the mark.
    const QRectF row(x, kRowTop, kWidth - 2 * kPadding - 8, kRowHeight);
    drawGlyph(painter, QRectF(x, row.top(), 14, row.height()),
        m_palette.isDark ? icons::moon : icons::sun, 14, m_selected ? t.text : t.textMuted);
    x += 14 + 8;
    if (showsBetaBadge()) {
        const QFont font = badgeFont();
        const QString badge = QStringLiteral("BETA");
        const double textWidth = QFontMetricsF(font).horizontalAdvance(badge);
        const double height = QFontMetricsF(font).height() + 2;
        const QRectF box(x, row.center().y() - height / 2, textWidth + 10, height);
        const QColor accent = effectiveAccentColor(theme);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(accent, 0.12));
        painter.drawRoundedRect(box, 3, 3);
        painter.setFont(font);
        painter.setPen(accent);
        painter.drawText(box, Qt::AlignCenter, badge);
        // Moves the label past the badge; without one it starts at 11 + 14 + 8 = 33.
        x = box.right() + 6;
    }
    const double labelRight = m_mark->x() - 4;
    const QFont labelFont = bodyFont(12.5, m_selected ? 700 : 400);
    painter.setFont(labelFont);
    painter.setPen(m_selected ? t.text : t.textSecondary);
    // The label ends at 141 - 4 = 137, so without a badge it has 104 px. It is measured in the
    // font it is drawn with, as the bold one is wider. The lower bound of 0 covers a badge that
    // leaves no room.
    const QString label = QFontMetricsF(labelFont).elidedText(
        m_palette.label, Qt::ElideRight, std::max(0.0, labelRight - x));
    painter.drawText(QRectF(x, row.top(), labelRight - x, row.height()),
        Qt::AlignLeft | Qt::AlignVCenter, label);
}

} // namespace tav::ui
