/*
 * Runs the editing of a node's label in place, from opening the editor to storing the text through
 * the host. Starting fills a child text item with the record's label. Each change of the text may
 * then resize the body and restarts a delay after which the label is stored. Losing the focus ends
 * editing through the node, and the final text goes to the host as a command or a label. The
 * node's editing flag is shared by all these steps, and late callbacks check it before acting.
 */
#include "brainstorm/scene/node/node_label_editing.h"

#include "brainstorm/logic/editing/label_rules.h"
#include "brainstorm/scene/canvas_colors.h"
#include "brainstorm/scene/node/node_item.h"
#include "brainstorm/scene/node/node_item_host.h"
#include "brainstorm/scene/node/node_label_text.h"

#include <QFocusEvent>
#include <QGraphicsTextItem>
#include <QPointer>
#include <QStyleOptionGraphicsItem>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

namespace tav::brainstorm {

// The in-place label editor: a multi-line text item whose focus loss commits the label.
class LabelEditor : public QGraphicsTextItem
{
public:
    explicit LabelEditor(NodeItem *owner)
        : QGraphicsTextItem(owner)
        , m_owner(owner)
    { }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override
    {
        // No focus frame around the text: the node is the frame.
        QStyleOptionGraphicsItem plain(*option);
        plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        QGraphicsTextItem::paint(painter, &plain, widget);
    }

protected:
    void focusOutEvent(QFocusEvent *event) override
    {
        QGraphicsTextItem::focusOutEvent(event);
        // A popup, such as a context menu, takes the focus without ending the edit. The editing
        // check stops a second commit when commit() itself clears the focus.
        if (event->reason() != Qt::PopupFocusReason && m_owner->isEditing())
            m_owner->commitLabelEdit();
    }

private:
    NodeItem *m_owner;
};

QGraphicsTextItem *NodeLabelEditing::editor() const
{
    return m_editor;
}

void NodeLabelEditing::stopLiveCommit()
{
    if (m_labelTimer)
        m_labelTimer->stop();
}

void NodeLabelEditing::place(double width, double height)
{
    // The width is set first because the wrapped height depends on it. The text is centred but
    // starts at least 8 units below the body's top: in a body 60 high, a 20-high text starts at
    // 20, while a 50-high one starts at 8, not 5.
    if (!m_editor)
        return;
    m_editor->setTextWidth(std::max(1.0, width - 16));
    const double eh = m_editor->boundingRect().height();
    m_editor->setPos(kNodeMargin + 8, kNodeMargin + std::max(8.0, (height - eh) / 2));
}

void NodeLabelEditing::showLabel(const QString &label)
{
    if (m_editor)
        m_editor->setPlainText(label);
}

bool NodeLabelEditing::contains(QPointF local) const
{
    return m_editor && m_editor->boundingRect().contains(m_editor->mapFromParent(local));
}

QTimer *NodeLabelEditing::labelTimer()
{
    if (!m_labelTimer) {
        m_labelTimer = new QTimer(&m_item);
        m_labelTimer->setSingleShot(true);
        m_labelTimer->setInterval(kLiveLabelDelayMs);
        QObject::connect(m_labelTimer, &QTimer::timeout, &m_item, [this] {
            if (!m_item.m_editing || !m_editor)
                return;
            // Compared with the record's label as it is now, which may have changed since the
            // timer was started.
            if (auto s = liveLabelCommit(m_editor->toPlainText(), m_item.m_in.node.label))
                m_item.m_host.nodeLabelCommitted(m_item.nodeId(), *s);
        });
    }
    return m_labelTimer;
}

void NodeLabelEditing::start()
{
    if (m_item.m_editing || m_item.m_in.node.imagePath || !m_item.m_in.canEdit)
        return;
    if (m_item.m_gestures.active())
        m_item.m_gestures.cancel();
    // Set before the group is told, since needsOwnPicture() reads this flag.
    m_item.m_editing = true;
    m_item.tellGroup(NodeItem::GroupChange::picture);
    if (!m_editor) {
        m_editor = new LabelEditor(&m_item);
        m_editor->setTextInteractionFlags(Qt::TextEditorInteraction);
        m_editor->setFont(nodeLabelFont(m_item.m_in.node.fontSize, true));
        QTextOption opt = m_editor->document()->defaultTextOption();
        opt.setAlignment(Qt::AlignHCenter);
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_editor->document()->setDefaultTextOption(opt);
        m_editor->document()->setDocumentMargin(0);
        QObject::connect(m_editor->document(), &QTextDocument::contentsChanged, &m_item,
            [this] { editorChanged(); });
    }
    m_editor->setDefaultTextColor(m_item.m_host.canvasColors().text);
    {
        // Without the blocker, filling in the stored label would reach editorChanged() as if it
        // had been typed, and could resize the node.
        const QSignalBlocker block(m_editor->document());
        m_editor->setPlainText(m_item.m_in.node.label);
    }
    m_editor->show();
    QTextCursor all(m_editor->document());
    all.select(QTextCursor::Document);
    m_editor->setTextCursor(all);
    m_item.applyGeometry();
    m_item.m_host.nodeEditRequestTaken(m_item.nodeId());
    m_item.m_host.nodeEditingChanged(m_item.nodeId(), true);
    m_item.updateCursor();
    // The focus is taken once control returns to the event loop. Editing may have ended by then,
    // so the state is checked again.
    QTimer::singleShot(0, &m_item, [this] {
        if (m_item.m_editing && m_editor)
            m_editor->setFocus(Qt::OtherFocusReason);
    });
}

void NodeLabelEditing::editorChanged()
{
    if (!m_item.m_editing || !m_editor)
        return;
    const QString text = m_editor->toPlainText();
    if (auto h = heightWhileTyping(m_item.requiredHeight(text), m_item.m_h)) {
        m_item.m_h = *h;
        m_item.applyGeometry();
        m_item.m_host.nodeResizeCommitted(m_item.nodeId(), m_item.m_w, m_item.m_h);
    } else {
        m_item.applyGeometry();
    }
    // Each change restarts the delay, so only a pause in typing stores the label. Text that needs
    // no storing leaves the timer stopped.
    labelTimer()->stop();
    if (liveLabelCommit(text, m_item.m_in.node.label))
        labelTimer()->start();
}

void NodeLabelEditing::commit()
{
    if (m_labelTimer)
        m_labelTimer->stop();
    if (!m_item.m_editing || m_item.m_disposing)
        return;
    // Cleared before clearFocus(), whose focus-out event would otherwise enter commit() again.
    m_item.m_editing = false;
    m_item.tellGroup(NodeItem::GroupChange::picture);
    const QString text = m_editor ? m_editor->toPlainText() : QString();
    if (m_editor) {
        m_editor->clearFocus();
        m_editor->hide();
    }
    m_item.update();
    m_item.updateCursor();
    // A copy, because nodeId() refers into the item, which may be gone after a host call.
    const QString id = m_item.nodeId();
    m_item.m_host.nodeEditingChanged(id, false);
    if (isSlashCommand(text)) {
        // A command may delete the node's view, and this object with it, so no member is touched
        // until the pointer has been checked.
        QPointer<NodeItem> self(&m_item);
        const bool wasCommand = m_item.m_host.nodeSlashCommand(id, text.trimmed());
        if (!self)
            return;
        if (wasCommand) {
            if (m_editor)
                m_editor->setPlainText(QString());
            return;
        }
    }
    // Text the host did not accept as a command also arrives here and is treated as a label.
    if (auto s = finalLabelCommit(text, m_item.m_in.node.label))
        m_item.m_host.nodeLabelCommitted(id, *s);
}

} // namespace tav::brainstorm
