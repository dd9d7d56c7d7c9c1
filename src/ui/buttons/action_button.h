#pragma once

#include "ui/buttons/tap_target.h"

namespace tav::ui {

// A full-width button 44 high with an icon and a label: primary on the accent, otherwise on a
// surface with a border, red when it is dangerous. Without a handler it does nothing.
class ActionButton : public TapTarget
{
    Q_OBJECT
public:
    struct Options
    {
        QString label;
        char32_t icon = 0;
        bool primary = false;
        bool danger = false;
        std::function<void()> onTap;
    };

    explicit ActionButton(Options options, QWidget *parent = nullptr);

    QColor fillColor() const;
    QColor labelColor() const;
    QSize sizeHint() const override { return {200, 44}; }

protected:
    bool acceptsTaps() const override { return static_cast<bool>(m_options.onTap); }
    void paintEvent(QPaintEvent *event) override;

private:
    Options m_options;
};

} // namespace tav::ui
