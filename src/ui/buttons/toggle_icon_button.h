#pragma once

#include "ui/buttons/tap_target.h"
#include "ui/theme/app_theme.h"

namespace tav::ui {

// A 16 px icon that shows an on/off state (the pen toolbar's eraser): accent on a 12 % accent
// background while active, secondary text otherwise.
class ToggleIconButton : public TapTarget
{
    Q_OBJECT
public:
    ToggleIconButton(char32_t icon, bool active, const AppTheme &theme, const QString &tooltip,
        std::function<void()> onTap, QWidget *parent = nullptr);

    void setActive(bool active);
    void setTheme(const AppTheme &theme);
    bool isActive() const { return m_active; }

    QColor iconColor() const;
    QColor backgroundColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char32_t m_icon;
    bool m_active;
    AppTheme m_theme;
};

} // namespace tav::ui
