#pragma once

#include <QWidget>

class QVariantAnimation;

namespace tav::ui {

// The accent bar a board shows beside a column while a dragged column hovers there. Its slot
// grows to 20 px (plus an 8 px right margin) and its 4 px bar fades in over 250 ms; toggling
// mid-way reverses from where it stands. A new bar grows in from nothing.
class DropIndicatorBar : public QWidget
{
    Q_OBJECT
public:
    explicit DropIndicatorBar(bool active, QWidget *parent = nullptr);

    void setActive(bool active);
    bool isActive() const { return m_active; }

    // The animated values: the slot's width, the bar's width and opacity.
    double slotWidth() const;
    double barWidth() const;
    double barOpacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double level() const;
    void animateTo(double target);

    bool m_active;
    QVariantAnimation *m_animation;
};

} // namespace tav::ui
