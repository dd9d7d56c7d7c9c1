#pragma once

#include "ui/buttons/tap_target.h"

#include <functional>

namespace tav::ui {
class SmallCheckbox;
class TextBlock;
} // namespace tav::ui

namespace tav::accounts::ui {

// A check box, a 10-pixel gap and "Stay signed in"; a tap anywhere on the row calls on-change
// with the opposite value.
class StaySignedInRow : public tav::ui::TapTarget
{
    Q_OBJECT
public:
    StaySignedInRow(bool value, std::function<void(bool)> onChange, QWidget *parent = nullptr);

    void setValue(bool value);
    bool value() const { return m_value; }

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool m_value;
    std::function<void(bool)> m_onChange;
    tav::ui::SmallCheckbox *m_box;
};

} // namespace tav::accounts::ui
