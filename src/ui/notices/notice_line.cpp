/*
 * Sets a wrapped text block beside an icon that the widget paints itself. The icon's colour is
 * worked out from the role at each paint, against the theme then in force.
 */
#include "ui/notices/notice_line.h"

#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QHBoxLayout>
#include <QPainter>

namespace tav::ui {

NoticeLine::NoticeLine(
    const QString &text, TextBlock::ColorRole color, char32_t icon, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
    , m_icon(icon)
    , m_text(new TextBlock(text, bodyFont(12), 1.4, color))
{
    auto *layout = new QHBoxLayout(this);
    // The icon is painted in the left margin, centred on the first line.
    layout->setContentsMargins(14 + 8, 0, 0, 0);
    layout->addWidget(m_text, 1);
}

void NoticeLine::setText(const QString &text)
{
    m_text->setText(text);
}

QString NoticeLine::text() const
{
    return m_text->text();
}

QColor NoticeLine::color() const
{
    return m_color(appThemeOf(this));
}

void NoticeLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The first text line is 12 * 1.4 = 16.8 high, so the icon starts at (16.8 - 14) / 2 = 1.4.
    // Change these numbers together with the font size and line height given to the text block.
    const double firstLine = 12 * 1.4;
    drawGlyph(painter, QRectF(0, (firstLine - 14) / 2, 14, 14), m_icon, 14, color());
}

} // namespace tav::ui
