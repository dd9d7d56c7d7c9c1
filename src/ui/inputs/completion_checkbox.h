#pragma once

#include "ui/buttons/tap_target.h"
#include "ui/motion/color_tween.h"

class QVariantAnimation;

namespace tav::ui {

// The scale of the pop at a progress 0..1 of its 360 ms: up to 1.35 during the first 35 %
// (ease-out), back to 1 during the rest (back-out).
double completionPopScale(double progress);

// The round completion box of task cards: 15 px, green with a white check when done. The owner
// decides what a tap changes and passes the new state; turning done on pops the box.
class CompletionCheckbox : public TapTarget
{
    Q_OBJECT
public:
    CompletionCheckbox(bool done, std::function<void()> onToggle, QWidget *parent = nullptr);

    void setDone(bool done);
    bool isDone() const { return m_done; }

    // The state the box is moving to, and the running animations.
    QColor fillColor() const;
    QColor ringColor() const;
    bool isPopping() const;
    double scale() const;
    QSize sizeHint() const override;

protected:
    void hoverChanged() override;
    void pressChanged() override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateTargets(bool animate);

    bool m_done;
    ColorTween m_fill;
    ColorTween m_ring;
    QVariantAnimation *m_check; // 0 (empty) .. 1 (check shown)
    QVariantAnimation *m_pressScale; // 1 .. 0.8
    QVariantAnimation *m_pop; // progress 0 .. 1
};

} // namespace tav::ui
