#pragma once

#include "ui/buttons/tap_target.h"

namespace tav::ui {

// A 36 × 36 swatch of an accent colour: a 2 px ring in the text colour around it and a check
// mark in the colour readable on it when chosen. A tap calls onTap.
class AccentSwatch : public TapTarget
{
    Q_OBJECT
public:
    AccentSwatch(
        qint64 value, bool selected, std::function<void()> onTap, QWidget *parent = nullptr);

    qint64 value() const { return m_value; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 m_value;
    bool m_selected;
};

} // namespace tav::ui
