#pragma once

#include "brainstorm/logic/panels/panel_rules.h"
#include "brainstorm/panels/canvas_panel.h"

#include <functional>

class QHBoxLayout;

namespace tav::brainstorm {

// The canvas toolbar: undo and redo, zoom out, the zoom badge and zoom in, fit and reset view,
// the pen toggle and the three layout actions, in one row. It holds no state of its own: the
// canvas sets its state on every rebuild and every control calls back with its action.
class BrainstormToolbar : public CanvasPanel
{
    Q_OBJECT
public:
    explicit BrainstormToolbar(
        std::function<void(ToolbarAction)> onAction, QWidget *parent = nullptr);

    void setState(const BrainstormToolbarState &state);
    const BrainstormToolbarState &state() const { return m_state; }
    const QList<ToolbarEntry> &entries() const { return m_entries; }
    // The control of the entry at that index in entries() (a separator's line too).
    QWidget *entryWidget(int index) const { return m_widgets.value(index); }
    // The control of the first entry with that action.
    QWidget *widgetFor(ToolbarAction action) const;

private:
    QWidget *makeWidget(int index, const ToolbarEntry &entry);
    void run(int index);

    std::function<void(ToolbarAction)> m_onAction;
    BrainstormToolbarState m_state;
    QList<ToolbarEntry> m_entries;
    QList<QWidget *> m_widgets;
    QHBoxLayout *m_row = nullptr;
};

} // namespace tav::brainstorm
