#pragma once

#include "ui/theme/app_theme.h"

#include <QWidget>

#include <functional>

namespace tav::brainstorm {

// The continuous slider of the canvas panels: a 3 px track, the part left of the thumb in the
// accent colour and the rest in the inset colour, a round thumb raised a little (more while
// pressed) and a halo around it under the pointer. It shows its value clamped to the range and
// reports every change; a press or drag begins and ends a slide.
class PanelSlider : public QWidget
{
    Q_OBJECT
public:
    struct Look
    {
        double trackHeight = 3;
        double thumbRadius = 6;
        double haloRadius = 12;
    };
    struct Callbacks
    {
        std::function<void(double)> onChanged;
        std::function<void()> onSlideStart;
        std::function<void()> onSlideEnd;
    };

    PanelSlider(double value, double minimum, double maximum, const Look &look, Callbacks callbacks,
        QWidget *parent = nullptr);

    void setValue(double value);
    void setRange(double minimum, double maximum);
    void setTheme(const ui::AppTheme &theme);
    void setEditable(bool editable);
    double value() const { return m_value; }
    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    // The thumb's centre, and the value under an x position (both in this widget).
    double thumbX() const;
    double valueAt(double x) const;
    bool isSliding() const { return m_sliding; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void slideTo(double x);
    void finishSlide();

    double m_value;
    double m_min;
    double m_max;
    Look m_look;
    Callbacks m_callbacks;
    ui::AppTheme m_theme;
    bool m_editable = true;
    bool m_sliding = false;
    bool m_hovered = false;
};

} // namespace tav::brainstorm
