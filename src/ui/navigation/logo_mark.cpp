/*
 * Draws the mark as line art that scales with its area. logoMarkGeometry turns the area into
 * lines, squares and widths, paintLogoMark strokes them on the given painter, and LogoMark is a
 * fixed-size widget around that call. The geometry is worked out afresh on each paint, so no size
 * is cached between paints.
 */
#include "ui/navigation/logo_mark.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tav::ui {

LogoMarkGeometry logoMarkGeometry(const QRectF &area)
{
    const double m = std::min(area.width(), area.height());
    const QPointF c = area.center();
    // d is the distance from the centre to a square's centre, e half a square's side. With m = 426
    // the centre is (213, 213), the top square spans 7.5 to 84.5 vertically, and its 15 wide
    // outline just reaches the edge at 0.
    const double d = 167.0 / 426.0 * m;
    const double e = 38.5 / 426.0 * m;
    const QPointF t = c + QPointF(0, -d);
    const QPointF l = c + QPointF(-d, 0);
    const QPointF r = c + QPointF(d, 0);
    const QPointF b = c + QPointF(0, d);

    LogoMarkGeometry g;
    g.lines = {QLineF(t + QPointF(-e, e), l + QPointF(e, -e)),
        QLineF(t + QPointF(e, e), r + QPointF(-e, -e)),
        QLineF(l + QPointF(e, e), b + QPointF(-e, -e)),
        QLineF(r + QPointF(-e, e), b + QPointF(e, -e))};
    // The floor keeps the strokes visible at small sizes: below about 49 units the line stays 1.2
    // wide.
    g.lineWidth = std::max(10.5 / 426.0 * m, 1.2);
    auto square
        = [e](QPointF centre) { return QRectF(centre - QPointF(e, e), QSizeF(2 * e, 2 * e)); };
    g.squares = {square(t), square(l), square(b), square(r)};
    g.squareWidth = std::max(15.0 / 426.0 * m, 1.6);
    g.cornerRadius = 13.0 / 426.0 * m;
    return g;
}

void paintLogoMark(QPainter &painter, const QRectF &area, const QColor &color)
{
    const LogoMarkGeometry g = logoMarkGeometry(area);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    QPen pen(color, g.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    for (const QLineF &line : g.lines)
        painter.drawLine(line);
    // The accent goes by index, so the order in which g.squares was filled matters here.
    for (size_t i = 0; i < g.squares.size(); ++i) {
        QPen squarePen(i == 3 ? QColor::fromRgba(kLogoAccent) : color, g.squareWidth);
        painter.setPen(squarePen);
        painter.drawRoundedRect(g.squares[i], g.cornerRadius, g.cornerRadius);
    }
    painter.restore();
}

LogoMark::LogoMark(int side, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_side(side)
    , m_color(color)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LogoMark::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void LogoMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintLogoMark(painter, QRectF(rect()), m_color);
}

} // namespace tav::ui
