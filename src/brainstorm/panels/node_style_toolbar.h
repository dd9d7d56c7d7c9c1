#pragma once

#include "brainstorm/logic/panels/style_toolbar_rules.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QTimer;
class QVariantAnimation;

namespace tav::ui {
class ColorPickerPopover;
}

namespace tav::brainstorm {

namespace detail {
class StyleBarBox;
class StyleSwatch;
class StyleDeleteButton;
class StyleShadowLayer;
} // namespace detail

// The small floating bar next to the selected nodes: the fill swatch (not for pen strokes
// alone), the border swatch (the ink of pen strokes), a divider and the delete button. A swatch
// opens its colour panel away from the nodes; hovering a colour previews it, picking stores it.
// The bar holds only which panel is open; everything else comes from the canvas through the
// callbacks. It is a child of the canvas box, placed by the centre of its edge nearest the nodes.
class NodeStyleToolbar : public QWidget
{
    Q_OBJECT
public:
    struct Callbacks
    {
        // Stores the change on every node of the bar.
        std::function<void(const StyleChange &)> onChange;
        std::function<void()> onDelete;
        // A colour under the pointer in the open panel; none when the preview ends.
        std::function<void(std::optional<SwatchPreview>)> onHoverColour;
    };

    static constexpr int kPanelGap = 6;
    static constexpr int kAnimationMs = 160;

    explicit NodeStyleToolbar(Callbacks callbacks, QWidget *parent = nullptr);
    ~NodeStyleToolbar() override;

    // The nodes of the bar (the selected shown nodes, in node-list order).
    void setNodes(const QList<BrainstormNode> &nodes);
    const QList<BrainstormNode> &nodes() const { return m_nodes; }
    // Places the bar: its bottom centre (above the nodes) or its top centre (below) at the point.
    void place(const StyleToolbarPlacement &placement);
    const StyleToolbarPlacement &placement() const { return m_placement; }
    // The part of the canvas box the bar and its colour panel stay inside (clear of the sidebar
    // and the window's edges): the bar moves the least it needs to, away from its place by the
    // nodes where that would cross the room's edge. None: no limit.
    void setRoom(const std::optional<QRect> &room);

    // None, true while the fill panel is open, false while the border panel is open.
    std::optional<bool> openPanel() const { return m_openPanel; }
    // As a press on the swatch does.
    void pressSwatch(bool fill);

    // The parts (for tests and the gallery).
    QWidget *fillSwatch() const;
    QWidget *borderSwatch() const;
    QWidget *deleteButton() const;
    QWidget *barBox() const;
    QWidget *panelBox() const { return m_panel; }
    ui::ColorPickerPopover *picker() const;
    // The size the bar is growing or shrinking to.
    QSize targetSize() const;

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildPanel();
    void closePanel();
    void updateSwatches();
    void animateToTarget();
    void applyGeometry();
    void layoutChildren();
    void updateShadow();

    Callbacks m_callbacks;
    QList<BrainstormNode> m_nodes;
    StyleToolbarPlacement m_placement;
    std::optional<QRect> m_room;
    std::optional<bool> m_openPanel;

    detail::StyleBarBox *m_bar = nullptr;
    QWidget *m_panel = nullptr;
    QPointer<ui::ColorPickerPopover> m_picker;
    QPointer<detail::StyleShadowLayer> m_shadow;
    QVariantAnimation *m_sizeAnimation = nullptr;
    QSizeF m_shownSize;
    bool m_sized = false;
};

} // namespace tav::brainstorm
