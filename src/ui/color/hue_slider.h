#pragma once

#include "ui/color/color_picker_rules.h"

#include <QWidget>

#include <functional>

namespace tav::ui {

// The hue slider of the custom colour: 14 high, red through the hues back to red; pressing or
// dragging sets the hue.
class HueSlider : public QWidget
{
    Q_OBJECT
public:
    HueSlider(const HsvColor &color, std::function<void(const HsvColor &)> onChange,
        QWidget *parent = nullptr);

    void setColor(const HsvColor &color);
    // The track is inset this far on both sides, room for the marker at the ends.
    static constexpr int kInset = 7;
    QRectF track() const;
    QSize sizeHint() const override { return QSize(248 + 2 * kInset, 14); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    HsvColor m_color;
    std::function<void(const HsvColor &)> m_onChange;
};

} // namespace tav::ui
