#pragma once

#include "brainstorm/logic/panels/panel_rules.h"
#include "brainstorm/panels/canvas_panel.h"

#include <functional>

class QLabel;

namespace tav::ui {
class ColorSwatchButton;
class ToggleIconButton;
} // namespace tav::ui

namespace tav::brainstorm {

class PanelSlider;

// The pen's colour, its width (slider and figure) and the eraser toggle, shown while pen mode is
// on. The canvas sets the state on every rebuild; the controls call back.
class PenToolbar : public CanvasPanel
{
    Q_OBJECT
public:
    struct Callbacks
    {
        std::function<void(qint64)> onPenColor;
        std::function<void(double)> onPenWidth;
        std::function<void()> onToggleEraser;
    };

    explicit PenToolbar(Callbacks callbacks, QWidget *parent = nullptr);

    void setState(const PenToolbarState &state);
    const PenToolbarState &state() const { return m_state; }

    ui::ColorSwatchButton *colorButton() const { return m_color; }
    PanelSlider *widthSlider() const { return m_slider; }
    QLabel *widthText() const { return m_widthText; }
    ui::ToggleIconButton *eraserButton() const { return m_eraser; }

protected:
    void themeChanged() override;

private:
    Callbacks m_callbacks;
    PenToolbarState m_state;
    ui::ColorSwatchButton *m_color = nullptr;
    PanelSlider *m_slider = nullptr;
    QLabel *m_widthText = nullptr;
    ui::ToggleIconButton *m_eraser = nullptr;
};

// The pen toolbar's separator: a 1 × 18 px line in the outline colour with 7 px on each side.
class ToolbarSeparator : public QWidget
{
public:
    explicit ToolbarSeparator(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tav::brainstorm
