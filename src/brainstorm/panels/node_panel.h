#pragma once

#include "brainstorm/logic/panels/node_panel_rules.h"
#include "brainstorm/panels/canvas_panel.h"

#include <QHash>
#include <QPointer>

#include <functional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;

namespace tav::brainstorm {

class PanelSlider;
class SizeStepper;

// The panel that edits one node's corners, border or line width, font size, size, rotation,
// fits it to its text, adds or removes its image and deletes it. It holds no state: the canvas
// sets the node on every rebuild, and each control hands the canvas a change of one field of that
// node (applied to the node as stored), or calls one of the other callbacks.
class NodeInspector : public CanvasPanel
{
    Q_OBJECT
public:
    struct Callbacks
    {
        std::function<void(const model::NodeChanges &)> onChanged;
        std::function<void()> onDelete;
        std::function<void()> onAddImage;
        std::function<void()> onSlideStart;
        std::function<void()> onSlideEnd;
    };

    explicit NodeInspector(Callbacks callbacks, QWidget *parent = nullptr);

    void setNode(const BrainstormNode &node, bool canEdit);
    const BrainstormNode &node() const { return m_node; }
    // The height the panel needs for its row, its scroll bar and its inner space.
    int preferredHeight() const;

    // The controls, for tests: by control (the size row's steppers by "W" and "H").
    PanelSlider *slider(InspectorControl control) const;
    QLabel *sliderText(InspectorControl control) const;
    QLabel *caption(InspectorControl control) const;
    QWidget *button(InspectorControl control) const;
    SizeStepper *stepper(const QString &caption) const;
    QScrollArea *scrollArea() const { return m_scroll; }
    bool isSliding() const;

protected:
    void themeChanged() override;

private:
    void rebuildRow();
    void refreshValues();
    void change(const model::NodeChanges &changes);

    Callbacks m_callbacks;
    BrainstormNode m_node;
    bool m_canEdit = true;
    QList<InspectorElement> m_elements;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QHBoxLayout *m_row = nullptr;
    QHash<int, PanelSlider *> m_sliders;
    QHash<int, QLabel *> m_sliderTexts;
    QHash<int, QLabel *> m_captions;
    QHash<int, QWidget *> m_buttons;
    QList<SizeStepper *> m_steppers;
    QList<QWidget *> m_dividers;
};

// "W" or "H", then a 50 × 28 box with the value and two small arrows at its right edge: the upper
// one adds 10, the lower one takes 10 away. A click on the number lets a value be typed: Enter or
// a click elsewhere hands it on, Escape keeps the value as it was.
class SizeStepper : public QWidget
{
    Q_OBJECT
public:
    SizeStepper(const QString &caption, std::function<void(int)> onStep,
        std::function<void(double)> onTyped, QWidget *parent = nullptr);

    void setValue(double value);
    void setTheme(const ui::AppTheme &theme);
    void setEditable(bool editable);
    const QString &caption() const { return m_caption; }
    double value() const { return m_value; }
    QString valueText() const;
    // The arrows' rectangles in this widget, and the number's part of the box left of them.
    QRect upArrowRect() const;
    QRect downArrowRect() const;
    QRect numberRect() const;
    // The field a number is typed into; shown only while typing.
    QLineEdit *field() const { return m_field; }
    bool isTyping() const;
    void startTyping();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QRectF boxRect() const;
    // Typing ends: the typed number is handed on (commit) or dropped.
    void endTyping(bool commit, bool giveFocusBack);
    void styleField();

    QString m_caption;
    std::function<void(int)> m_onStep;
    std::function<void(double)> m_onTyped;
    QLineEdit *m_field = nullptr;
    QPointer<QWidget> m_focusBefore;
    bool m_ending = false;
    double m_value = 0;
    bool m_editable = true;
    ui::AppTheme m_theme;
};

} // namespace tav::brainstorm
