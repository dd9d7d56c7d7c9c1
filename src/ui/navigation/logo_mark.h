#pragma once

#include <QColor>
#include <QLineF>
#include <QRectF>
#include <QWidget>

#include <array>

class QPainter;

namespace tav::ui {

// The application's mark: four node squares on a diamond joined by four lines, drawn on a
// design grid of 426 units fitted to the shorter side of the area.
struct LogoMarkGeometry
{
    std::array<QLineF, 4> lines;
    double lineWidth;
    std::array<QRectF, 4> squares; // top, left, bottom, right
    double squareWidth;
    double cornerRadius;
};

LogoMarkGeometry logoMarkGeometry(const QRectF &area);

// The square at the right is always this violet.
inline constexpr QRgb kLogoAccent = 0xFF875AFF;

void paintLogoMark(QPainter &painter, const QRectF &area, const QColor &color);

// The mark at a fixed side length in the given colour.
class LogoMark : public QWidget
{
public:
    LogoMark(int side, const QColor &color, QWidget *parent = nullptr);
    void setColor(const QColor &color);
    QSize sizeHint() const override { return QSize(m_side, m_side); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_side;
    QColor m_color;
};

} // namespace tav::ui
