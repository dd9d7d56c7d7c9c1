#pragma once

#include "ui/motion/color_tween.h"

#include <QWidget>

namespace tav::ui {

// The 15 x 15 check box of the account screens: ticked, an accent square with a white check;
// unticked, a muted outline. Changes fade over 120 ms. It shows a value; its owner taps.
class SmallCheckbox : public QWidget
{
    Q_OBJECT
public:
    explicit SmallCheckbox(bool ticked, QWidget *parent = nullptr);

    void setTicked(bool ticked);
    bool isTicked() const { return m_ticked; }
    // While the row around the box holds the keyboard, the box's outline takes the primary text
    // colour, ticked or not.
    void setFocusShown(bool shown);
    bool isFocusShown() const { return m_focusShown; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor fillTarget() const;
    QColor borderTarget() const;

    bool m_ticked;
    bool m_focusShown = false;
    ColorTween m_fill;
    ColorTween m_border;
};

} // namespace tav::ui
