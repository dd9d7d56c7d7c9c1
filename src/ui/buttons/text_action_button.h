#pragma once

#include "ui/buttons/tap_target.h"
#include "ui/theme/app_theme.h"

namespace tav::ui {

// A text button: primary ones filled with the accent, secondary ones on the bar colour with a
// border.
class TextActionButton : public TapTarget
{
    Q_OBJECT
public:
    TextActionButton(const QString &label, const AppTheme &theme, std::function<void()> onTap,
        bool primary, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setTheme(const AppTheme &theme);
    const QString &label() const { return m_label; }

    QColor fillColor() const;
    QColor labelColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    AppTheme m_theme;
    bool m_primary;
};

} // namespace tav::ui
