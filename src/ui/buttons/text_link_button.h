#pragma once

#include "ui/buttons/tap_target.h"
#include "ui/theme/app_theme.h"

namespace tav::ui {

// A bold accent label of size 12 with 2 pixels of padding; without a handler it shows but does
// nothing.
class TextLinkButton : public TapTarget
{
    Q_OBJECT
public:
    TextLinkButton(const QString &label, std::function<void()> onTap, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    const QString &label() const { return m_label; }
    void setHandler(std::function<void()> onTap);
    bool hasHandler() const { return static_cast<bool>(m_handler); }

    // The label's colour; the accent unless set.
    void setColorRole(std::function<QColor(const AppTheme &)> color);
    QColor labelColor() const;

    QSize sizeHint() const override;

protected:
    bool acceptsTaps() const override { return hasHandler(); }
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    std::function<void()> m_handler;
    std::function<QColor(const AppTheme &)> m_color;
};

} // namespace tav::ui
