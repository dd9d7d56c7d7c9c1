#pragma once

#include <QPointF>
#include <QString>

class QGraphicsTextItem;
class QTimer;

namespace tav::brainstorm {

class LabelEditor;
class NodeItem;

// The label editing of a node's view: the in-place editor over the body (made when first
// needed), the label stored a moment after typing stops, the body grown to the text typed, and
// the label committed (or a slash command run) when editing ends.
class NodeLabelEditing
{
public:
    explicit NodeLabelEditing(NodeItem &item)
        : m_item(item)
    { }

    QGraphicsTextItem *editor() const;
    void start();
    // Ends editing as when the editor loses the focus.
    void commit();
    // No label is stored a moment after typing any more.
    void stopLiveCommit();
    // Lays the editor over a body of the given size.
    void place(double width, double height);
    // A new label of the record, shown by the editor while it is hidden.
    void showLabel(const QString &label);
    // Whether a point of the view box lies on the editor.
    bool contains(QPointF local) const;

private:
    QTimer *labelTimer();
    void editorChanged();

    NodeItem &m_item;
    LabelEditor *m_editor = nullptr;
    QTimer *m_labelTimer = nullptr;
};

} // namespace tav::brainstorm
