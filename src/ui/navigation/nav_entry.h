#pragma once

#include "ui/buttons/tap_target.h"

#include <QColor>

#include <optional>

namespace tav::ui {

// An entry of the settings window's navigation: an icon (or a colour dot) and a label, 34 high
// with a 2 px gap below.
class NavEntry : public TapTarget
{
    Q_OBJECT
public:
    NavEntry(const QString &label, char32_t icon, std::optional<QColor> dotColor, bool selected,
        std::function<void()> onTap, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QColor backgroundColor() const;
    QColor iconColor() const;
    QColor labelColor() const;
    QFont labelFont() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    char32_t m_icon;
    std::optional<QColor> m_dotColor;
    bool m_selected;
};

} // namespace tav::ui
