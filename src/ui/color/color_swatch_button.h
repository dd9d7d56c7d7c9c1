#pragma once

#include "ui/buttons/tap_target.h"
#include "ui/color/color_picker_popover.h"

#include <QFrame>
#include <QPointer>

#include <functional>
#include <optional>

namespace tav::ui {

class ColorPickerPopover;

// A square showing a colour value; a press opens the colour picker in a popup below it, and a
// pick calls onSelected. Dismissing the popup changes nothing.
class ColorSwatchButton : public TapTarget
{
    Q_OBJECT
public:
    ColorSwatchButton(qint64 value, std::function<void(qint64)> onSelected,
        std::optional<QString> noneLabel, double size, QWidget *parent = nullptr);

    void setValue(qint64 value);
    qint64 value() const { return m_value; }
    QColor fillColor() const;

    // The open popup and its picker, if any.
    QFrame *popup() const { return m_popup; }
    ColorPickerPopover *picker() const { return m_picker; }
    void openPicker();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Moves the popup so that its box lies inside the window the button is in.
    void keepPopupInWindow();

    qint64 m_value;
    std::function<void(qint64)> m_onSelected;
    std::optional<QString> m_noneLabel;
    double m_size;
    QPointer<QFrame> m_popup;
    QPointer<ColorPickerPopover> m_picker;
};

} // namespace tav::ui
