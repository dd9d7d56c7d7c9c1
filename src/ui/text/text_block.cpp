/*
 * Draws wrapped text with its own line spacing, an optional line limit and tappable spans. Nothing
 * laid out is kept: measuring, painting and hit testing each build a fresh QTextLayout through
 * layOut, which first shortens the text with elideToLines. Since all three take the same path, the
 * height, the drawn lines and the character under a point agree for a given width. Setters that
 * can change the height call updateGeometry; those that only change the look just repaint.
 */
#include "ui/text/text_block.h"

#include "ui/theme/view_context.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace tav::ui {

namespace {

// Prepares the layout of the text as the block draws it; its lines are then made at the width.
void wrapLines(QTextLayout &layout, const QString &text, const QFont &font,
    Qt::Alignment alignment = Qt::AlignLeft)
{
    // Paragraphs are the text's line breaks; QTextLayout wants them as separators.
    QString separated = text;
    // One character replaces one, so positions in the layout are also positions in the original
    // text; the cut in elideToLines and the link offsets rely on this.
    separated.replace(u'\n', QChar::LineSeparator);
    layout.setText(separated);
    layout.setFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(alignment);
    layout.setTextOption(option);
}

} // namespace

QString elideToLines(const QString &text, const QFont &font, double width, int maxLines)
{
    if (maxLines <= 0)
        return text;
    QTextLayout layout;
    wrapLines(layout, text, font);
    layout.beginLayout();
    QList<QTextLine> lines;
    // Makes at most one line more than allowed. With a limit of 2, a third line proves that the
    // text goes on, and the rest need not be laid out.
    while (lines.size() <= maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        lines.append(line);
    }
    layout.endLayout();
    if (lines.size() <= maxLines)
        return text;
    // The last shown line keeps as much of its own text as leaves room for the ellipsis.
    const QTextLine last = lines[maxLines - 1];
    const QString ellipsis = QStringLiteral("…");
    QString tail = text.mid(last.textStart(), last.textLength());
    // Trailing breaks and spaces go first, so the ellipsis follows a visible character and not a
    // new line.
    while (tail.endsWith(u'\n') || tail.endsWith(u' '))
        tail.chop(1);
    const QFontMetricsF metrics(font);
    // In a very narrow width the tail can run empty; the ellipsis then stands alone, even if it is
    // wider than the line.
    while (!tail.isEmpty() && metrics.horizontalAdvance(tail + ellipsis) > width)
        tail.chop(1);
    return text.left(last.textStart()) + tail + ellipsis;
}

TextBlock::TextBlock(const QString &text, const QFont &font, double lineHeight, ColorRole color,
    Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_font(font)
    , m_lineHeight(lineHeight)
    , m_color(std::move(color))
    , m_alignment(alignment)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag in the policy, layouts would not ask heightForWidth and wrapped lines
    // could be cut off.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TextBlock::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void TextBlock::setColorRole(ColorRole color)
{
    m_color = std::move(color);
    update();
}

QColor TextBlock::color() const
{
    return m_color(appThemeOf(this));
}

// Offsets count characters of the full text. setText leaves the links as they are, so new text
// with other positions needs a new call here.
void TextBlock::setLinks(QList<Link> links, ColorRole linkColor)
{
    m_links = std::move(links);
    m_linkColor = std::move(linkColor);
    setCursor(Qt::PointingHandCursor);
    update();
}

double TextBlock::layOut(QTextLayout &layout, double width) const
{
    wrapLines(layout, shownText(width), m_font, m_alignment);
    const double lineHeight = QFontMetricsF(m_font).height();
    // A font sized in points reports a pixel size of -1, so its metrics height is scaled instead.
    // With 14 px and a line height of 1.5 the step is 21, and three lines take 63.
    const double step
        = m_font.pixelSize() > 0 ? m_font.pixelSize() * m_lineHeight : lineHeight * m_lineHeight;
    double y = 0;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The extra leading is shared above and below the glyphs.
        line.setPosition(QPointF(0, y + (step - line.height()) / 2));
        y += step;
    }
    layout.endLayout();
    // Rounded up so that a fraction of a pixel does not cut the last line.
    return std::ceil(y);
}

void TextBlock::setMaxLines(int maxLines)
{
    if (maxLines == m_maxLines)
        return;
    m_maxLines = maxLines;
    updateGeometry();
    update();
}

QString TextBlock::shownText(double width) const
{
    return elideToLines(m_text, m_font, width, m_maxLines);
}

int TextBlock::heightForWidth(int width) const
{
    QTextLayout layout;
    return static_cast<int>(layOut(layout, width));
}

QSize TextBlock::sizeHint() const
{
    QTextLayout layout;
    // Wide enough that ordinary text breaks only at its own line breaks, which gives its natural
    // width. That is then capped at 360 and the height taken again for the capped width.
    layOut(layout, 100000);
    const int natural = static_cast<int>(std::ceil(layout.maximumWidth()));
    const int width = std::min(natural, 360);
    return {width, heightForWidth(width)};
}

QSize TextBlock::minimumSizeHint() const
{
    // The height follows the current width, so a layout does not squeeze out lines. The lower
    // bound of 10 avoids measuring at zero width before the first layout.
    return {10, heightForWidth(std::max(width(), 10))};
}

void TextBlock::paintEvent(QPaintEvent *)
{
    const AppTheme theme = appThemeOf(this);
    QTextLayout layout;
    if (!m_links.isEmpty() && m_linkColor) {
        QList<QTextLayout::FormatRange> formats;
        for (const Link &link : m_links) {
            QTextCharFormat format;
            format.setForeground(m_linkColor(theme));
            format.setFontUnderline(true);
            formats.append({link.start, link.length, format});
        }
        // Formats have to be set before layOut makes the lines. The offsets still fit a shortened
        // text because it keeps the beginning of the full one.
        layout.setFormats(formats);
    }
    layOut(layout, width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(m_color(theme));
    layout.draw(&painter, QPointF(0, 0));
}

int TextBlock::characterAt(const QPointF &point) const
{
    QTextLayout layout;
    layOut(layout, width());
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const QRectF box = line.rect();
        // Line boxes leave out the extra leading, so a point in the gap between two lines matches
        // none and ends as -1.
        if (point.y() < box.top() || point.y() >= box.bottom())
            continue;
        if (point.x() < line.x() || point.x() > line.x() + line.naturalTextWidth())
            return -1;
        // Asks for the character under the point, not the nearest gap between characters; a
        // position past the line's last character gives -1.
        const int cursor = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
        return cursor < line.textStart() + line.textLength() ? cursor : -1;
    }
    return -1;
}

void TextBlock::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the widget cancels the tap, and other buttons go to the base class.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const int at = characterAt(event->position());
    for (const Link &link : m_links) {
        // The end is exclusive: start 4 and length 3 cover 4, 5 and 6. The first matching link
        // takes the tap, even without a handler. A position of -1 matches no link that starts at 0
        // or later, so blank areas count as a plain tap.
        if (at >= link.start && at < link.start + link.length) {
            if (link.onTap)
                link.onTap();
            return;
        }
    }
    if (m_onPlainTap)
        m_onPlainTap();
}

} // namespace tav::ui
