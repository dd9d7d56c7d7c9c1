#pragma once

#include "ui/buttons/tap_target.h"

namespace tav::ui {

// The small add button of a column header: a 14 px icon, accent under the pointer.
class AddItemButton : public TapTarget
{
    Q_OBJECT
public:
    AddItemButton(char32_t icon, const QString &tooltip, std::function<void()> onTap,
        QWidget *parent = nullptr);

    QColor iconColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char32_t m_icon;
};

} // namespace tav::ui
