#pragma once

#include "ui/tap_target.h"

#include <QPointer>

#include <functional>
#include <optional>

class QFrame;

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

private:
    qint64 m_value;
    std::function<void(qint64)> m_onSelected;
    std::optional<QString> m_noneLabel;
    double m_size;
    QPointer<QFrame> m_popup;
    QPointer<ColorPickerPopover> m_picker;
};

// A 28 × 6 bar in a colour (radius 3): the label colours on task cards.
class ColorChip : public QWidget
{
    Q_OBJECT
public:
    explicit ColorChip(const QColor &color, QWidget *parent = nullptr);
    void setColor(const QColor &color);
    QSize sizeHint() const override { return QSize(28, 6); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

} // namespace tav::ui
