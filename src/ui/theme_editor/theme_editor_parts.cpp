/*
 * Paints the rows and buttons of the theme editor by hand, with the colour swatch as the one child
 * widget. The paint methods look the theme up anew each time, so the widgets keep no theme colours
 * of their own. Size hints repeat the fonts and offsets that painting uses, so a change to one
 * needs the same change in the other. A picked colour leaves the palette row through its callback,
 * and new colours and check results come back in through the setters, which store them and ask for
 * a repaint.
 */
#include "ui/theme_editor/theme_editor_parts.h"

#include "ui/color/color_picker_popover.h"
#include "ui/color/color_picker_rules.h"
#include "ui/color/color_swatch_button.h"
#include "ui/theme/colors.h"
#include "ui/theme/icons.h"
#include "ui/theme/palette_colors.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tav::ui {

namespace {

constexpr int kTitleBlockWidth = 170;
constexpr int kSwatchSize = 28;
constexpr int kRowHeight = 36;
const QColor kPassGreen = QColor::fromRgba(0xFF10B981);
const QColor kWarnAmber = QColor::fromRgba(0xFFF59E0B);

} // namespace

// The swatch works with integer colour values, so the callback turns a pick into a QColor before
// passing it on. A pick does not touch m_color: the hex text follows once setColor is called.
// onChanged is called without a test, so it must not be empty.
PaletteColorRow::PaletteColorRow(const QString &title, const QString &hint, const QColor &color,
    std::function<void(const QColor &)> onChanged, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_hint(hint)
    , m_color(color)
    , m_swatch(new ColorSwatchButton(
          colorValueOf(color),
          [onChanged = std::move(onChanged)](qint64 value) { onChanged(paletteColor(value)); },
          std::nullopt, kSwatchSize, this))
{
    m_swatch->setFixedSize(kSwatchSize, kSwatchSize);
    // Centres the swatch in the row: (36 - 28) / 2 leaves 4 px above and below.
    m_swatch->move(kTitleBlockWidth, (kRowHeight - kSwatchSize) / 2);
    setMinimumHeight(kRowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PaletteColorRow::setColor(const QColor &color)
{
    m_color = color;
    // The swatch holds its own copy of the colour, so both have to be set or the button and the
    // hex text would disagree.
    m_swatch->setValue(colorValueOf(color));
    update();
}

QString PaletteColorRow::hexText() const
{
    return colorHexText(m_color);
}

QSize PaletteColorRow::sizeHint() const
{
    // Measures a sample instead of the current colour, so the hint stays the same when the colour
    // changes.
    const double hex = QFontMetricsF(bodyFont(11.5)).horizontalAdvance(QStringLiteral("#DDDDDD"));
    return QSize(
        kTitleBlockWidth + kSwatchSize + 10 + static_cast<int>(std::ceil(hex)), kRowHeight);
}

void PaletteColorRow::paintEvent(QPaintEvent *)
{
    const AppTheme theme = appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont titleFont = bodyFont(12.5, 600);
    const QFont hintFont = bodyFont(11);
    const double titleHeight = QFontMetricsF(titleFont).height();
    const double hintHeight = QFontMetricsF(hintFont).height();
    // Centres the title and hint as one block; the hint starts where the title's line height ends.
    const double top = (height() - titleHeight - hintHeight) / 2;
    painter.setFont(titleFont);
    painter.setPen(theme.palette.text);
    // Text stops 8 px short of the swatch, so a title wider than 162 px ends in an ellipsis.
    painter.drawText(QRectF(0, top, kTitleBlockWidth - 8, titleHeight),
        Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(titleFont).elidedText(m_title, Qt::ElideRight, kTitleBlockWidth - 8));
    painter.setFont(hintFont);
    painter.setPen(theme.palette.textMuted);
    painter.drawText(QRectF(0, top + titleHeight, kTitleBlockWidth - 8, hintHeight),
        Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(hintFont).elidedText(m_hint, Qt::ElideRight, kTitleBlockWidth - 8));
    painter.setFont(bodyFont(11.5));
    painter.setPen(theme.palette.textSecondary);
    // The hex text starts at 170 + 28 + 10 = 208, the same sum sizeHint uses.
    const double x = kTitleBlockWidth + kSwatchSize + 10;
    painter.drawText(
        QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, hexText());
}

ContrastCheckRow::ContrastCheckRow(const ContrastCheck &check, QWidget *parent)
    : QWidget(parent)
    , m_check(check)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(18);
}

// The hint can be shortened when painted, so a failing check also puts its full text in the
// tooltip; a passing one clears it. The preferred width depends on the text and on whether the
// hint shows, so the layout is told as well.
void ContrastCheckRow::setCheck(const ContrastCheck &check)
{
    m_check = check;
    setToolTip(check.passes() ? QString() : check.text() + QLatin1Char(' ') + check.hint());
    updateGeometry();
    update();
}

QSize ContrastCheckRow::sizeHint() const
{
    // The 13 px glyph and 7 px gap make up the 20 at which paintEvent starts the text. The 8
    // before the hint must match there too.
    double width = 13 + 7 + QFontMetricsF(bodyFont(11.5)).horizontalAdvance(m_check.text());
    if (!m_check.passes())
        width += 8 + QFontMetricsF(bodyFont(11)).horizontalAdvance(m_check.hint());
    return QSize(static_cast<int>(std::ceil(width)), 18);
}

void ContrastCheckRow::paintEvent(QPaintEvent *)
{
    const AppTheme theme = appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool passes = m_check.passes();
    drawGlyph(painter, QRectF(0, 0, 13, height()), passes ? icons::check : icons::alert, 13,
        passes ? kPassGreen : kWarnAmber);
    const QFont font = bodyFont(11.5);
    const QString text = m_check.text();
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text);
    painter.setFont(font);
    painter.setPen(passes ? theme.palette.textSecondary : theme.palette.text);
    // The extra pixel gives the measured text some slack against rounding at its right edge.
    painter.drawText(
        QRectF(20, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    if (!passes) {
        const QFont hintFont = bodyFont(11);
        painter.setFont(hintFont);
        painter.setPen(kWarnAmber);
        const double x = 20 + textWidth + 8;
        // A narrow editor shortens the hint rather than cutting it off.
        const QString hint = QFontMetricsF(hintFont).elidedText(
            m_check.hint(), Qt::ElideRight, std::max(0.0, width() - x));
        painter.drawText(
            QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, hint);
    }
}

ThemeEditorButton::ThemeEditorButton(
    const QString &label, bool primary, std::function<void()> onTap, QWidget *parent)
    : TapTarget(std::move(onTap), parent)
    , m_label(label)
    , m_primary(primary)
{
    setCursor(Qt::PointingHandCursor);
    // Needs m_label, which is already set here. The qualified name makes plain that this class's
    // own size is used, since an override in a subclass is not reached from a constructor.
    setFixedSize(ThemeEditorButton::sizeHint());
}

QSize ThemeEditorButton::sizeHint() const
{
    const QFontMetricsF metrics(bodyFont(12, 600));
    // Padding on both sides: 2 × 14 across and 2 × 9 down. A label 60.2 wide gives 61 + 28 = 89.
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(m_label))) + 28,
        static_cast<int>(std::ceil(metrics.height())) + 18);
}

void ThemeEditorButton::paintEvent(QPaintEvent *)
{
    const AppTheme theme = appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px border on whole pixels, so it is not smeared over two or
    // cut at the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor label;
    if (m_primary) {
        const QColor accent = effectiveAccentColor(theme);
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        label = readableTextColor(accent);
    } else {
        painter.setPen(QPen(theme.palette.border, 1));
        painter.setBrush(theme.palette.raised);
        label = theme.palette.textSecondary;
    }
    painter.drawRoundedRect(box, 8, 8);
    if (isHovered()) {
        painter.setPen(Qt::NoPen);
        // The hover tint is a faint layer of the label's colour, so it contrasts with the fill of
        // either kind of button. It goes on before the label, which keeps its full colour.
        painter.setBrush(withOpacity(label, 0.08));
        painter.drawRoundedRect(box, 8, 8);
    }
    painter.setFont(bodyFont(12, 600));
    painter.setPen(label);
    painter.drawText(QRectF(rect()), Qt::AlignCenter, m_label);
}

} // namespace tav::ui
