/*
 * Turns a toolbar state into a row of widgets and keeps them in step with later states. setState
 * compares each new entry with the old one at the same index, then updates that widget in place or
 * puts a new one there. A control calls run with its index, and run looks the action up in the
 * current entries, so the entry and widget lists must keep the same order.
 */
#include "brainstorm/panels/brainstorm_toolbar.h"

#include "brainstorm/panels/zoom_badge.h"

#include "ui/buttons/tap_target.h"
#include "ui/buttons/toolbar_icon_button.h"
#include "ui/motion/color_tween.h"
#include "ui/theme/colors.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace tav::brainstorm {

namespace {

// The toolbar's separator: 4 px, a 1 × 20 px line in the outline colour, 4 px.
class ToolbarLine : public QWidget
{
public:
    explicit ToolbarLine(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(9, 20);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(4, 0, 1, 20), ui::appThemeOf(this).palette.border);
    }
};

} // namespace

static QWidget *makeZoomBadge(std::function<void()> onTap, QWidget *parent)
{
    return new ZoomBadge(std::move(onTap), parent);
}
static void setZoomBadgeZoom(QWidget *badge, double zoom)
{
    // The cast holds because setState calls this only for zoomBadge entries, whose widgets
    // makeWidget creates as ZoomBadge.
    static_cast<ZoomBadge *>(badge)->setZoom(zoom);
}

BrainstormToolbar::BrainstormToolbar(std::function<void(ToolbarAction)> onAction, QWidget *parent)
    : CanvasPanel(CanvasPanelLook {8, QMargins(8, 8, 8, 8), true}, parent)
    , m_onAction(std::move(onAction))
{
    setObjectName(QStringLiteral("brainstormToolbar"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(look().padding);
    m_row->setSpacing(0);
    // Keeps the panel at the row's size hint, so it follows the size of its controls.
    m_row->setSizeConstraint(QLayout::SetFixedSize);
    m_state.zoom = -1; // forces the first setState through
    setState({});
}

QWidget *BrainstormToolbar::makeWidget(int index, const ToolbarEntry &entry)
{
    switch (entry.kind) {
    case ToolbarEntry::Kind::separator:
        return new ToolbarLine(this);
    case ToolbarEntry::Kind::zoomBadge:
        // The index is captured rather than the action, so a kept widget follows later changes of
        // the entry at its place.
        return makeZoomBadge([this, index] { run(index); }, this);
    case ToolbarEntry::Kind::button:
        break;
    }
    return new ui::ToolbarIconButton(
        entry.icon, [this, index] { run(index); }, entry.label, entry.enabled, entry.shortcutId,
        entry.active, this);
}

void BrainstormToolbar::setState(const BrainstormToolbarState &state)
{
    if (state == m_state)
        return;
    m_state = state;
    const QList<ToolbarEntry> next = brainstormToolbarEntries(state);
    for (int i = 0; i < next.size(); ++i) {
        const ToolbarEntry &e = next[i];
        // The active and enabled flags are left out because a kept button takes them below, and
        // the action because run reads it afresh on each tap.
        const bool same = i < m_entries.size() && m_entries[i].kind == e.kind
            && m_entries[i].icon == e.icon && m_entries[i].label == e.label
            && m_entries[i].shortcutId == e.shortcutId;
        if (!same) {
            // A new icon or label makes a new button in the same place.
            QWidget *made = makeWidget(i, e);
            if (i < m_widgets.size()) {
                // replaceWidget gives the new widget the old one's place in the row but does not
                // delete the old one.
                m_row->replaceWidget(m_widgets[i], made);
                delete m_widgets[i];
                m_widgets[i] = made;
                // A child made after its parent was shown starts hidden.
                made->show();
            } else {
                m_row->addWidget(made, 0, Qt::AlignVCenter);
                m_widgets.append(made);
            }
        } else if (auto *b = qobject_cast<ui::ToolbarIconButton *>(m_widgets[i])) {
            if (b->isActive() != e.active)
                b->setActive(e.active);
            if (b->isButtonEnabled() != e.enabled)
                b->setButtonEnabled(e.enabled);
        }
        // Applies to new and kept badges alike, since makeWidget does not pass the zoom on.
        if (e.kind == ToolbarEntry::Kind::zoomBadge)
            setZoomBadgeZoom(m_widgets[i], state.zoom);
    }
    // Stored only after the loop, which needs the old entries for its comparison.
    m_entries = next;
    adjustSize();
}

void BrainstormToolbar::run(int index)
{
    // The entry as it stands now: spread and tidy do nothing while a layout runs.
    if (index < 0 || index >= m_entries.size())
        return;
    // The action is optional; an entry without one does nothing.
    const auto action = m_entries[index].action;
    if (action && m_onAction)
        m_onAction(*action);
}

QWidget *BrainstormToolbar::widgetFor(ToolbarAction action) const
{
    // The place of an action in the row does not depend on the state; find it in a row where
    // every action is on.
    BrainstormToolbarState all;
    all.canUndo = all.canRedo = all.hasSelection = true;
    const auto row = brainstormToolbarEntries(all);
    for (int i = 0; i < row.size(); ++i)
        if (row[i].action == action)
            return m_widgets.value(i);
    return nullptr;
}

} // namespace tav::brainstorm
