#pragma once

#include "brainstorm/logic/panels/panel_rules.h"
#include "brainstorm/panels/canvas_panel.h"

#include <functional>

class QLabel;

namespace tav::ui {
class ColorSwatchButton;
class HoverIconButton;
} // namespace tav::ui

namespace tav::brainstorm {

// The selected connection's two ends, its colour and a delete button. The canvas sets the
// connection and the nodes on every rebuild; the controls call back.
class ConnectionInspector : public CanvasPanel
{
    Q_OBJECT
public:
    struct Callbacks
    {
        std::function<void(qint64)> onColor;
        std::function<void()> onDelete;
    };

    explicit ConnectionInspector(Callbacks callbacks, QWidget *parent = nullptr);

    void setConnection(
        const ConnectionRef &connection, const QList<BrainstormNode> &nodes, bool canEdit);

    QLabel *sourceText() const { return m_source; }
    QLabel *targetText() const { return m_target; }
    ui::ColorSwatchButton *colorButton() const { return m_color; }
    ui::HoverIconButton *deleteButton() const { return m_delete; }

protected:
    void themeChanged() override;

private:
    Callbacks m_callbacks;
    QLabel *m_icon = nullptr;
    QLabel *m_caption = nullptr;
    QLabel *m_source = nullptr;
    QLabel *m_arrow = nullptr;
    QLabel *m_target = nullptr;
    ui::ColorSwatchButton *m_color = nullptr;
    ui::HoverIconButton *m_delete = nullptr;
};

} // namespace tav::brainstorm
