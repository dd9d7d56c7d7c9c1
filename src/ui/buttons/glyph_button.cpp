/*
 * Draws one replaceable glyph in a fixed square, in the text colour under the pointer and muted
 * otherwise.
 */
#include "ui/buttons/glyph_button.h"

#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QPainter>

namespace tav::ui {

GlyphButton::GlyphButton(char32_t glyph, double size, std::function<void()> onTap, QWidget *parent)
    : TapTarget(std::move(onTap), parent)
    , m_glyph(glyph)
    , m_size(size)
{
    // The glyph size is cut to whole pixels and 12 added, 6 a side: 18.5 gives a 30 px box.
    const int box = static_cast<int>(size) + 12;
    setFixedSize(box, box);
    setCursor(Qt::PointingHandCursor);
}

void GlyphButton::setGlyph(char32_t glyph)
{
    m_glyph = glyph;
    update();
}

void GlyphButton::paintEvent(QPaintEvent *)
{
    const AppTheme theme = appThemeOf(this);
    QPainter painter(this);
    drawGlyph(painter, QRectF(rect()), m_glyph, m_size,
        isHovered() ? theme.palette.text : theme.palette.textMuted);
}

} // namespace tav::ui
