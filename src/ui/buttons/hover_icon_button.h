#pragma once

#include "ui/buttons/tap_target.h"
#include "ui/motion/color_tween.h"

namespace tav::ui {

// An 18 px icon button that lights up under the pointer; destructive ones are red.
class HoverIconButton : public TapTarget
{
    Q_OBJECT
public:
    HoverIconButton(char32_t icon, const QString &tooltip, std::function<void()> onTap,
        bool destructive = false, QWidget *parent = nullptr);

    // The colours the button is moving to.
    QColor iconColor() const;
    QColor backgroundColor() const;
    QSize sizeHint() const override;

protected:
    void hoverChanged() override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateTargets(bool animate);

    char32_t m_icon;
    bool m_destructive;
    ColorTween m_iconTween;
    ColorTween m_backgroundTween;
};

} // namespace tav::ui
