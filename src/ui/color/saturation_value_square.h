#pragma once

#include "ui/color/color_picker_rules.h"

#include <QWidget>

#include <functional>

namespace tav::ui {

// The saturation (left to right) and value (top to bottom) square of the custom colour, 120
// high; pressing or dragging sets both.
class SaturationValueSquare : public QWidget
{
    Q_OBJECT
public:
    SaturationValueSquare(const HsvColor &color, std::function<void(const HsvColor &)> onChange,
        QWidget *parent = nullptr);

    void setColor(const HsvColor &color);
    QSize sizeHint() const override { return QSize(248, 120); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void pick(const QPointF &point);

    HsvColor m_color;
    std::function<void(const HsvColor &)> m_onChange;
};

// Draws the white-bordered, shadowed marker circle of the square and the slider.
void paintPickerMarker(QPainter &painter, const QPointF &centre, const QColor &fill);

} // namespace tav::ui
