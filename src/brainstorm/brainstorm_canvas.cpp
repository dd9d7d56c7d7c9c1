/*
 * Shows and edits one brainstorm in a graphics view that shares its area with a hint and an empty
 * state. Changes in the stores, the selection or the modes call scheduleRebuild, which folds them
 * into one queued rebuild; that picks the selected brainstorm's nodes, lays co-workers' drafts
 * over them and syncs the node views of the scene. Links, pen strokes and co-workers' marks have
 * no scene items here: two paint layers draw them from members. Panning and zooming go through
 * applyViewport, without a rebuild. Callbacks from node views and keys write to the stores, whose
 * change signals bring on the next rebuild.
 */
#include "brainstorm/brainstorm_canvas.h"

#include "brainstorm/canvas_scene.h"
#include "brainstorm/canvas_view.h"
#include "brainstorm/dot_grid_painter.h"
#include "brainstorm/node_item.h"
#include "brainstorm/node_size.h"
#include "brainstorm/painter_geometry.h"
#include "brainstorm/selection_rect_painter.h"
#include "brainstorm/stroke_geometry.h"
#include "brainstorm/undo_history.h"
#include "brainstorm/whiteboard_painter.h"
#include "model/stores.h"
#include "store/value.h"
#include "ui/palette_colors.h"
#include "ui/typography.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QGraphicsTextItem>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tav::brainstorm {

namespace {

CanvasColors colorsOf(const ui::AppTheme &theme)
{
    const auto &p = theme.palette;
    CanvasColors c;
    c.dark = p.isDark;
    c.page = p.page;
    c.card = p.card;
    c.bar = p.bar;
    c.raised = p.raised;
    c.inset = p.inputFill;
    c.highlight = p.highlight;
    c.text = p.text;
    c.textSecondary = p.textSecondary;
    c.textMuted = p.textMuted;
    c.border = p.border;
    c.dot = p.dot;
    // The accent is worked out from the whole theme, not copied from the palette like the others,
    // which is why this function takes the theme.
    c.accent = ui::effectiveAccentColor(theme);
    return c;
}

// A centred column of an icon, a gap and a text, for the hint and the empty state.
QWidget *iconAndText(QWidget *parent, char32_t icon, double iconSize, int gap, QLabel **text)
{
    auto *box = new QWidget(parent);
    // Clicks pass through to the view below, so a double-click on the hint still reaches the
    // canvas. The constructor turns this off again for the empty state, which has to receive
    // double-clicks itself.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(gap);
    auto *glyph = new QLabel(ui::iconGlyph(icon), box);
    glyph->setObjectName(QStringLiteral("icon"));
    glyph->setFont(ui::iconFont(iconSize));
    glyph->setAlignment(Qt::AlignCenter);
    *text = new QLabel(box);
    (*text)->setFont(ui::bodyFont(14));
    (*text)->setAlignment(Qt::AlignCenter);
    // Equal stretches above and below keep the icon and text centred vertically at whatever height
    // the overlay gets.
    col->addStretch();
    col->addWidget(glyph);
    col->addWidget(*text);
    col->addStretch();
    return box;
}

} // namespace

BrainstormCanvas::BrainstormCanvas(model::Stores &stores, QWidget *parent)
    : QWidget(parent)
    , m_stores(stores)
    , m_theme(ui::defaultAppTheme())
    , m_colors(colorsOf(m_theme))
    , m_addNodeLabel(QStringLiteral("N"))
    , m_keeper(
          [&stores](const QString &key) {
              // Both callbacks ask at each call whether the UI state is open. While it is closed,
              // a read gives an empty value and a write is dropped.
              return stores.isUiStateOpen() ? stores.uiStateGet(key) : store::Value();
          },
          [&stores](const QString &key, const store::Value &value) {
              if (stores.isUiStateOpen())
                  stores.uiStatePut(key, value);
          })
{
    m_clock.start();
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    m_undo = new CanvasUndoHistory(stores, this);
    m_scene = new CanvasScene(*this, this);
    m_view = new CanvasView(m_scene, this);
    m_view->setBackgroundLayers(
        [this](QPainter &p, const QRectF &exposed) { paintBackground(p, exposed); });
    m_view->setForegroundLayers(
        [this](QPainter &p, const QRectF &exposed) { paintForeground(p, exposed); });
    m_view->installEventFilter(this);
    // The view takes no drops itself, so drags over it go up to this widget and its
    // dragEnterEvent.
    m_view->setAcceptDrops(false);
    m_pointer = std::make_unique<CanvasPointer>(static_cast<CanvasPointerHost &>(*this));

    QLabel *hintText = nullptr;
    m_hint = iconAndText(this, 0xF394, 48, 16, &hintText);
    m_hintText = hintText;
    QLabel *emptyText = nullptr;
    m_emptyState = iconAndText(this, 0xF394, 64, 16, &emptyText);
    emptyText->setText(QStringLiteral("Double-click anywhere to start"));
    m_emptyState->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_emptyState->installEventFilter(this);

    m_saveTimer = new QTimer(this);
    // Single-shot, and started again by every scheduleViewportSave, so a run of viewport changes
    // ends in one poll of the keeper.
    m_saveTimer->setSingleShot(true);
    connect(m_saveTimer, &QTimer::timeout, this, [this] { m_keeper.poll(nowMs()); });

    // A held zoom key first waits out this single-shot delay, then the tick timer repeats until
    // the key is released.
    m_zoomDelay = new QTimer(this);
    m_zoomDelay->setSingleShot(true);
    m_zoomDelay->setInterval(kZoomRepeatDelayMs);
    m_zoomTick = new QTimer(this);
    m_zoomTick->setInterval(kZoomRepeatTickMs);
    connect(m_zoomDelay, &QTimer::timeout, m_zoomTick, qOverload<>(&QTimer::start));
    connect(m_zoomTick, &QTimer::timeout, this, [this] {
        // The key must still count as pressed at each tick, or the repeat ends. Each tick
        // multiplies the zoom instead of adding to it, so the steps look equally large at every
        // zoom level.
        if (m_heldZoomKey && m_pressedKeys.contains(*m_heldZoomKey))
            setZoom(true, viewport().zoom * (1 + kZoomRepeatFactor * m_zoomDirection));
        else
            stopZoomRepeat();
    });

    m_panAnimation = new QVariantAnimation(this);
    m_panAnimation->setDuration(300);
    QEasingCurve ease(QEasingCurve::BezierSpline);
    // An ease-out curve: the pan starts fast and slows down towards its target.
    ease.addCubicBezierSegment({0, 0}, {0.58, 1}, {1, 1});
    m_panAnimation->setEasingCurve(ease);
    m_panAnimation->setStartValue(0.0);
    m_panAnimation->setEndValue(1.0);
    connect(m_panAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const double t = v.toDouble();
        // Uses applyViewport, because setViewport would stop this very animation at its first
        // frame. The zoom is read afresh at each step; only the pan is animated.
        applyViewport({m_panFrom + (m_panTo - m_panFrom) * t, viewport().zoom});
    });

    connectPointerInput();
    connect(m_view, &CanvasView::sizeChanged, this, [this](QSizeF size) {
        // After the frame, and only while the screen exists (the timer's context).
        QTimer::singleShot(0, this, [this, size] {
            // Several resizes may each queue a call, and only one that brings a new size rebuilds.
            // centreCanvasPoint works out its target from the size stored here.
            if (size != m_viewportSize) {
                m_viewportSize = size;
                scheduleRebuild();
            }
        });
    });

    connect(
        &stores.brainstorms(), &NotifierBase::changed, this, &BrainstormCanvas::scheduleRebuild);
    connect(&stores.nodes(), &NotifierBase::changed, this, &BrainstormCanvas::scheduleRebuild);
    connect(
        &stores.currentSpace(), &NotifierBase::changed, this, &BrainstormCanvas::scheduleRebuild);
    // A new selection does not go straight to scheduleRebuild, because the viewport of the other
    // brainstorm has to be swapped in first.
    connect(&stores.selectedBrainstormId(), &NotifierBase::changed, this,
        &BrainstormCanvas::onSelectedBrainstormChanged);
    connect(m_undo, &CanvasUndoHistory::historyChanged, this, &BrainstormCanvas::scheduleRebuild);
    // Gives onSelectedBrainstormChanged the right previous id for its first signal.
    m_lastSelectedBrainstorm = stores.selectedBrainstormId().value();

    // Has to come after the view, the scene and both overlays are made, since setTheme touches all
    // of them.
    setTheme(m_theme);
    rebuild();
    QTimer::singleShot(0, this, &BrainstormCanvas::afterFirstFrame);
}

BrainstormCanvas::~BrainstormCanvas()
{
    stopZoomRepeat();
    m_keeper.dispose();
    m_panAnimation->stop();
    // The items report to this canvas while they go; let them go first, committing nothing.
    m_scene->prepareDisposal();
    // Left to Qt's clean-up of children, the scene would go only in the base class destructors,
    // when this class's members no longer exist. Setting the pointer to null afterwards is what
    // nodeItem, rebuild and isTextEditing test for.
    m_view->setScene(nullptr);
    delete m_scene;
    m_scene = nullptr;
}

void BrainstormCanvas::setTheme(const ui::AppTheme &theme)
{
    m_theme = theme;
    m_colors = colorsOf(theme);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, m_colors.page);
    setPalette(pal);
    setAutoFillBackground(true);
    m_view->setBackgroundBrush(m_colors.page);
    // HexArgb keeps the alpha of the colour; the default name format would drop it and draw the
    // muted text opaque.
    const QString muted = QStringLiteral("color:%1;background:transparent")
                              .arg(m_colors.textMuted.name(QColor::HexArgb));
    for (QLabel *l : m_hint->findChildren<QLabel *>())
        l->setStyleSheet(muted);
    for (QLabel *l : m_emptyState->findChildren<QLabel *>())
        l->setStyleSheet(muted);
    // The items are repainted directly, since a change of colours alone need not change anything
    // the rebuild compares.
    for (auto *item : m_scene->items())
        item->update();
    scheduleRebuild();
}

void BrainstormCanvas::setAddNodeShortcutLabel(const QString &label)
{
    m_addNodeLabel = label;
    scheduleRebuild();
}

void BrainstormCanvas::setRemoteDrafts(const QHash<QString, NodeDraft> &drafts)
{
    m_drafts = drafts;
    // Forces rebuild to work out the shown nodes again. The stored list is untouched by drafts, so
    // its buffer check alone would find nothing to do.
    m_shownFromList = false;
    scheduleRebuild();
}

void BrainstormCanvas::setPeerActivity(const QHash<QString, PeerActivity> &items)
{
    m_peerActivity = items;
    // Co-workers' activity, marquees and links are read only by the paint layers, so a repaint is
    // enough and no node view is synced.
    m_view->viewport()->update();
}

void BrainstormCanvas::setPeerMarquees(const QList<PeerMarquee> &marquees)
{
    m_peerMarquees.clear();
    // One bad number in any of the four values drops the whole marquee, so the painter never gets
    // a rectangle it cannot place.
    for (const auto &m : marquees)
        if (isSaneCoordinate(m.rect.x()) && isSaneCoordinate(m.rect.y())
            && isSaneCoordinate(m.rect.width()) && isSaneCoordinate(m.rect.height()))
            m_peerMarquees.append(m);
    m_view->viewport()->update();
}

void BrainstormCanvas::setPeerLinks(const QList<PeerLink> &links)
{
    m_peerLinks.clear();
    for (const auto &l : links)
        if (isSanePreview(l.preview))
            m_peerLinks.append(l);
    m_view->viewport()->update();
}

NodeItem *BrainstormCanvas::nodeItem(const QString &id) const
{
    return m_scene ? m_scene->nodeItem(id) : nullptr;
}

// Gives the selected id only while its brainstorm is in the list. After a deletion the store may
// still name the old id; the result is then empty, and with it adding nodes, the canvas keys and
// the painting of links and strokes stop.
std::optional<QString> BrainstormCanvas::currentBrainstormId() const
{
    const auto &id = m_stores.selectedBrainstormId().value();
    if (!id)
        return std::nullopt;
    for (const auto &b : m_stores.brainstorms().value())
        if (b.id == *id)
            return id;
    return std::nullopt;
}

// --- Rebuild --------------------------------------------------------------------------------

void BrainstormCanvas::scheduleRebuild()
{
    // Any number of requests before the event loop runs lead to one rebuild. Deleting the canvas
    // discards a queued call.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QMetaObject::invokeMethod(this, &BrainstormCanvas::rebuild, Qt::QueuedConnection);
}

void BrainstormCanvas::rebuildNow()
{
    // Runs at once, for callers that need the result now. A rebuild that was already queued still
    // runs later.
    rebuild();
}

void BrainstormCanvas::rebuild()
{
    // Cleared before any work, so that a request made during this rebuild queues another one
    // instead of being swallowed.
    m_rebuildPending = false;
    if (!m_scene)
        return;
    // Every rebuild moves the viewport save to 400 ms from now.
    scheduleViewportSave();

    const bool noBrainstorms = m_stores.brainstorms().value().isEmpty();
    const auto current = currentBrainstormId();
    const auto selectedId = m_stores.selectedBrainstormId().value();

    // The shown nodes are worked out again only when the node list, the brainstorm or the drafts
    // changed (a rebuild for a new selection or gesture state keeps them).
    const QList<model::BrainstormNode> &all = m_stores.nodes().value();
    // isSharedWith compares buffers, not nodes, so the check costs the same for ten nodes or ten
    // thousand. It is reliable because m_shownFrom holds on to the old buffer: a change to the
    // store's list has to detach to a new one.
    if (!m_shownFromList || !all.isSharedWith(m_shownFrom) || m_shownFromId != selectedId) {
        QList<model::BrainstormNode> nodes;
        if (selectedId) {
            nodes.reserve(all.size());
            for (const auto &n : all)
                if (n.mindmapId == *selectedId)
                    nodes.append(n);
        }
        nodes = applyDrafts(nodes, m_drafts);
        // The list can move to a new buffer with equal nodes, for instance after an edit in
        // another brainstorm; the connection index is then still right and is kept. It is built
        // from the nodes with drafts applied.
        if (!(nodes == m_nodes) || m_nodes.isEmpty() != nodes.isEmpty())
            m_connections = indexConnections(nodes);
        m_nodes = nodes;
        ++m_nodesGeneration;
        m_nodeIndex.clear(); // made again when asked for
        m_shownFrom = all;
        m_shownFromId = selectedId;
        m_shownFromList = true;
    }

    // One view per node that is not a pen stroke.
    const QSet<QString> selected(m_selected.begin(), m_selected.end());
    const bool sole = m_selected.size() == 1;
    // When this reports that it has dealt with the change, the inputs of all nodes need not be
    // built. Otherwise the full sync runs, and what it used is remembered afterwards.
    if (!syncSelectionOnly(current.has_value(), selected, sole)) {
        QList<NodeViewInputs> inputs;
        inputs.reserve(m_nodes.size());
        for (const auto &n : m_nodes)
            if (!isPenNode(n))
                inputs.append(nodeViewInputs(n, selected, sole));
        // m_nodes is filtered by the raw selected id and may still hold nodes of a brainstorm that
        // has left the list. Syncing an empty list then leaves no views behind.
        m_scene->syncNodes(current ? inputs : QList<NodeViewInputs> {});
        rememberSyncedInputs(current.has_value(), selected);
    }

    // Without brainstorms the empty state replaces the view; with a current brainstorm that has no
    // nodes the hint lies over the view; otherwise the view shows alone.
    m_emptyState->setVisible(noBrainstorms);
    m_view->setVisible(!noBrainstorms);
    const bool showHint = current && m_nodes.isEmpty();
    m_hintText->setText(
        QStringLiteral("Double-click or ") + m_addNodeLabel + QStringLiteral(" for a new node"));
    m_hint->setVisible(showHint && !noBrainstorms);
    layoutOverlays();
    applyCanvasCursor();
    updateAnchorHighlight();
    m_view->viewport()->update();
    // After the frame: the connection-drag preview goes to co-workers when it changed.
    m_pointer->reportLinkPresence();
    emit rebuilt();
}

void BrainstormCanvas::afterFirstFrame()
{
    if (m_firstFrameDone)
        return;
    m_firstFrameDone = true;
    const auto &list = m_stores.brainstorms().value();
    const auto selected = m_stores.selectedBrainstormId().value();
    const bool known = selected
        && std::any_of(list.begin(), list.end(), [&](const auto &b) { return b.id == *selected; });
    // A stored selection may be missing or name a brainstorm that is gone. The first of the list
    // takes its place, or no selection if the list is empty.
    if (!known)
        m_stores.setSelectedBrainstormId(
            list.isEmpty() ? std::nullopt : std::optional<QString>(list.first().id));
    if (const auto id = m_stores.selectedBrainstormId().value()) {
        m_keeper.restore(*id);
        applyViewport(m_keeper.viewport());
    }
    // Recorded so that a late change signal for this same id returns early and does not switch the
    // viewport again.
    m_lastSelectedBrainstorm = m_stores.selectedBrainstormId().value();
    // Key events come in through the filter on the view, so it needs the focus before the canvas
    // keys work.
    m_view->setFocus(Qt::OtherFocusReason);
    scheduleRebuild();
}

void BrainstormCanvas::onSelectedBrainstormChanged()
{
    const auto next = m_stores.selectedBrainstormId().value();
    const auto previous = m_lastSelectedBrainstorm;
    m_lastSelectedBrainstorm = next;
    if (previous == next)
        return;
    // The keeper has to be told of the switch before its viewport is read; otherwise the old
    // brainstorm's pan and zoom would be applied to the new one.
    m_keeper.switched(previous, next);
    applyViewport(m_keeper.viewport());
    scheduleRebuild();
}

void BrainstormCanvas::layoutOverlays()
{
    m_view->setGeometry(rect());
    m_hint->setGeometry(rect());
    m_emptyState->setGeometry(rect());
}

void BrainstormCanvas::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutOverlays();
}

void BrainstormCanvas::paintEvent(QPaintEvent *)
{
    // Shows where the view does not cover the widget, as when it is hidden behind the empty state.
    QPainter p(this);
    p.fillRect(rect(), m_colors.page);
}

// --- Viewport -------------------------------------------------------------------------------

void BrainstormCanvas::applyViewport(const Viewport &viewport)
{
    // A pan or zoom changes no node view's inputs: the view moves, the layers repaint and the
    // save moves on, without a rebuild of the items.
    m_keeper.setViewport(viewport);
    m_scene->setZoom(viewport.zoom);
    m_view->setCanvasViewport(viewport);
    scheduleViewportSave();
}

void BrainstormCanvas::scheduleViewportSave()
{
    m_keeper.scheduleSave(nowMs());
    // Starting a running timer begins its delay again. With a delay of 400 ms, changes at 0 and
    // 300 ms lead to one timeout, at 700 ms. Nothing is started when the keeper has no save due.
    if (m_keeper.saveDueAt())
        m_saveTimer->start(kViewportSaveDelayMs);
}

void BrainstormCanvas::setViewport(const Viewport &viewport)
{
    // A pan still gliding would overwrite this viewport at its next frame, so it ends first.
    m_panAnimation->stop();
    applyViewport(viewport);
}

void BrainstormCanvas::setZoom(bool aroundPointer, double zoom)
{
    const QSizeF box(m_view->viewport()->size());
    // Before the first layout the view has no area; an empty optional tells zoomFocal that there
    // is no size to work with.
    const std::optional<QSizeF> laidOut = box.isEmpty() ? std::nullopt : std::optional<QSizeF>(box);
    const QPointF focal = zoomFocal(aroundPointer, pointerState().lastPointer, laidOut);
    setViewport(zoomedAround(viewport(), focal, zoom));
}

void BrainstormCanvas::zoomBySteps(double steps, bool aroundPointer)
{
    setZoom(aroundPointer, zoomAfterSteps(viewport().zoom, steps));
}

void BrainstormCanvas::fitToView()
{
    // The namespace is needed, because the member of the same name hides the free function. If
    // that gives no viewport, the current one stays.
    if (const auto v = brainstorm::fitToView(m_nodes))
        setViewport(*v);
}

void BrainstormCanvas::resetView()
{
    setViewport({});
}

void BrainstormCanvas::resetZoom()
{
    setViewport({viewport().pan, 1.0});
}

void BrainstormCanvas::centreCanvasPoint(QPointF canvasPoint)
{
    // Starts from the pan reached so far, so a call during a running glide turns smoothly to the
    // new target instead of jumping.
    m_panFrom = viewport().pan;
    m_panTo = panCentring(canvasPoint, m_viewportSize, viewport().zoom);
    m_panAnimation->stop();
    m_panAnimation->start();
}

void BrainstormCanvas::startZoomRepeat(quint32 nativeKey, int direction)
{
    // Ends the repeat of another key first, so there is one held key and one direction at a time.
    stopZoomRepeat();
    m_heldZoomKey = nativeKey;
    m_zoomDirection = direction;
    // The first step comes at once, so a short tap zooms exactly one step; only holding the key
    // past the delay starts the ticks.
    zoomBySteps(kZoomStep * direction, true);
    m_zoomDelay->start();
}

void BrainstormCanvas::stopZoomRepeat()
{
    m_zoomDelay->stop();
    m_zoomTick->stop();
    m_heldZoomKey.reset();
}

// --- Selection and modes --------------------------------------------------------------------

void BrainstormCanvas::setSelection(const QStringList &ids)
{
    // A rubber band can select thousands of nodes: no quadratic look-ups.
    QStringList unique;
    unique.reserve(ids.size());
    QSet<QString> seen;
    seen.reserve(ids.size());
    for (const QString &id : ids)
        if (!seen.contains(id)) {
            // The first occurrence keeps its place: a, b, a becomes a, b. A size of 1 therefore
            // means one node, which rebuild and the curve handles rely on.
            seen.insert(id);
            unique.append(id);
        }
    m_selected = unique;
    scheduleRebuild();
}

void BrainstormCanvas::selectOnlyNode(const QString &id)
{
    setSelection({id});
}

void BrainstormCanvas::selectNewNode(const QString &id)
{
    // The node's view is made only by the queued rebuild, so the wish to edit its label waits here
    // until nodeEditRequestTaken clears it.
    m_editRequestId = id;
    setSelection({id});
}

void BrainstormCanvas::clearSelection()
{
    // Unlike cancelCanvasModes, this also takes the focus back to the view, and it leaves pen mode
    // and the marquee alone.
    m_view->setFocus(Qt::OtherFocusReason);
    m_selected.clear();
    m_selectedConnection.reset();
    m_pointer->cancelConnectionDrag();
    scheduleRebuild();
}

void BrainstormCanvas::cancelCanvasModes()
{
    m_selected.clear();
    m_selectedConnection.reset();
    m_pointer->cancelConnectionDrag();
    m_pointer->cancelMarquee();
    m_penMode = false;
    m_eraser = false;
    // An unfinished stroke is dropped here without being stored.
    m_liveStroke.reset();
    m_morph.reset();
    m_penCursor.reset();
    scheduleRebuild();
}

void BrainstormCanvas::setSelectedConnection(const std::optional<ConnectionRef> &ref)
{
    m_selectedConnection = ref;
    scheduleRebuild();
}

void BrainstormCanvas::setHoveredConnection(const std::optional<ConnectionRef> &ref)
{
    m_pointer->setHoveredConnection(ref);
}

// Looks in the store, not in m_nodes. The shown nodes can carry co-workers' drafts, and a write
// built on one of those would save text or positions that were never committed. It also finds
// nodes of other brainstorms.
std::optional<model::BrainstormNode> BrainstormCanvas::storedNode(const QString &id) const
{
    for (const auto &n : m_stores.nodes().value())
        if (n.id == id)
            return n;
    return std::nullopt;
}

void BrainstormCanvas::writeNode(const QString &id, const model::NodeChanges &changes)
{
    // Every write reads the node as the previous write left it, so a resize followed by its
    // move commit keeps the new size.
    if (!m_stores.canEdit())
        return;
    // A node that was deleted while a gesture or edit was going on is not found, and the late
    // write is dropped instead of bringing it back.
    if (const auto node = storedNode(id))
        m_stores.nodes().updateMindMapNode(node->copyNode(changes));
}

void BrainstormCanvas::setSelectedConnectionColor(qint64 value)
{
    if (!m_selectedConnection)
        return;
    const auto source = storedNode(m_selectedConnection->sourceId);
    if (!source)
        return;
    // Pushed only once the source node is known, so a stale connection leaves no empty undo step.
    // A connection is kept in its source node's list, and the whole list is written back with the
    // one entry recoloured.
    m_undo->pushUndo();
    model::NodeChanges c;
    c.connections
        = recolorConnection(source->connections, connectionKeyOf(*m_selectedConnection), value);
    writeNode(source->id, c);
}

void BrainstormCanvas::deleteSelectedNodes()
{
    if (m_selected.isEmpty())
        return;
    m_undo->pushUndo();
    // One undo step covers all the nodes. The loop runs over a copy, so a handler that changes the
    // selection while nodes are deleted cannot disturb it.
    for (const QString &id : QStringList(m_selected))
        m_stores.nodes().deleteNode(id);
    m_selected.clear();
    scheduleRebuild();
}

void BrainstormCanvas::deleteSelectedConnection()
{
    if (!m_selectedConnection)
        return;
    m_undo->pushUndo();
    if (const auto source = storedNode(m_selectedConnection->sourceId)) {
        model::NodeChanges c;
        c.connections
            = removeConnection(source->connections, connectionKeyOf(*m_selectedConnection));
        writeNode(source->id, c);
    }
    // Dropped even when the source node was not found, so no reference to a lost connection stays
    // selected.
    m_selectedConnection.reset();
    scheduleRebuild();
}

bool BrainstormCanvas::isTextEditing() const
{
    QWidget *w = QApplication::focusWidget();
    // Goes up from the focused widget, since the focus may sit on a child of an editor. Read-only
    // fields do not count. Fields outside the canvas do, because the walk ends early only at the
    // view.
    for (; w; w = w->parentWidget()) {
        if (auto *line = qobject_cast<QLineEdit *>(w); line && !line->isReadOnly())
            return true;
        if (auto *text = qobject_cast<QTextEdit *>(w); text && !text->isReadOnly())
            return true;
        if (auto *plain = qobject_cast<QPlainTextEdit *>(w); plain && !plain->isReadOnly())
            return true;
        if (w == m_view)
            break;
    }
    // The canvas (or nothing) has the focus: a label editor of the scene may hold it.
    const QGraphicsItem *focus = m_scene ? m_scene->focusItem() : nullptr;
    const auto *text = focus ? dynamic_cast<const QGraphicsTextItem *>(focus) : nullptr;
    // Text that can be selected but not changed does not count as editing.
    return text && (text->textInteractionFlags() & Qt::TextEditable);
}

void BrainstormCanvas::addNodeAt(std::optional<QPointF> screenPoint)
{
    const auto brainstorm = currentBrainstormId();
    if (!m_stores.canEdit() || !brainstorm)
        return;
    const QPointF p = screenPoint.value_or(pointerState().lastPointer);
    m_undo->pushUndo();
    model::NewNode values;
    values.mindmapId = *brainstorm;
    const QPointF c = viewport().toCanvas(p);
    // The node is placed 70 left of and 30 above the point, in canvas units: a click at canvas
    // point (200, 100) gives x 130 and y 70.
    values.x = c.x() - 70;
    values.y = c.y() - 30;
    if (const auto node = m_stores.nodes().createMindMapNode(values))
        selectNewNode(node->id);
}

void BrainstormCanvas::createFirstBrainstorm(QPointF screenPoint)
{
    const auto created = m_stores.brainstorms().createBrainstorm(QStringLiteral("Untitled"));
    if (!created)
        return;
    m_stores.setSelectedBrainstormId(created->id);
    // Waits for the event loop, so the signals of the new brainstorm and its selection are handled
    // first. The direct rebuild then shows the view before addNodeAt converts the point with the
    // new brainstorm's viewport.
    QTimer::singleShot(0, this, [this, screenPoint] {
        rebuild();
        addNodeAt(screenPoint);
    });
}

// --- Marquee, pen, connection drag ----------------------------------------------------------

void BrainstormCanvas::setMarquee(std::optional<QPointF> start, std::optional<QPointF> end)
{
    m_pointer->setMarquee(start, end);
}

void BrainstormCanvas::setPenMode(bool on)
{
    m_penMode = on;
    // Starts the cursor at the last known pointer position, so it shows before the pointer moves
    // again.
    m_penCursor = on ? std::optional<QPointF>(viewport().toCanvas(pointerState().lastPointer))
                     : std::nullopt;
    // Leaving pen mode also puts the eraser away, so the next time it starts with drawing.
    if (!on)
        m_eraser = false;
    scheduleRebuild();
}

void BrainstormCanvas::setEraser(bool on)
{
    m_eraser = on;
    m_view->viewport()->update();
}

void BrainstormCanvas::setPenStyle(qint64 colorValue, double width)
{
    m_penColor = colorValue;
    m_penWidth = width;
    // Picking a colour or width means drawing, so it ends erasing.
    m_eraser = false;
    m_view->viewport()->update();
}

void BrainstormCanvas::setPenCursor(std::optional<QPointF> canvasPoint)
{
    m_penCursor = canvasPoint;
    m_view->viewport()->update();
}

void BrainstormCanvas::setLiveStroke(std::optional<QList<QPointF>> canvasPoints)
{
    m_liveStroke = std::move(canvasPoints);
    m_view->viewport()->update();
}

void BrainstormCanvas::setShapeMorph(std::optional<ShapeMorph> morph)
{
    m_morph = std::move(morph);
    m_view->viewport()->update();
}

// --- Painting -------------------------------------------------------------------------------

void BrainstormCanvas::paintBackground(QPainter &p, const QRectF &exposed)
{
    const Viewport vp = m_view->effectiveViewport();
    p.fillRect(exposed, m_colors.page);
    // Page and dots are painted before the check below, so they show even without a current
    // brainstorm.
    DotGridPainter {vp, m_colors.dot}.paint(p, QSizeF(m_view->viewport()->size()));
    if (!currentBrainstormId())
        return;
    MindMapPainter links;
    links.nodes = m_nodes;
    links.index = m_connections;
    links.viewport = vp;
    // The drag preview shows once the pointer has moved 6 px from where the drag began; the snap
    // highlight fades in and out at the last anchor under the drag.
    const PointerState &ps = pointerState();
    if (ps.connectionDragStarted && ps.connectionDragSourceId && ps.connectionDragPoint) {
        links.dragSourceId = ps.connectionDragSourceId;
        links.dragSourceSide = ps.connectionDragSourceSide;
        links.dragPoint = ps.connectionDragPoint;
        if (ps.lastAnchorUnderDrag) {
            links.dragTargetId = ps.lastAnchorUnderDrag->nodeId;
            links.dragTargetSide = ps.lastAnchorUnderDrag->side;
        }
        links.snap = anchorHighlight();
    }
    links.selected = m_selectedConnection;
    links.hovered = ps.hoveredConnection;
    links.selectionColor = m_colors.accent;
    // While a node is being moved or resized, its stored bounds are out of date; these rectangles
    // let its links follow it.
    links.liveRects = m_liveRects;
    links.linkColor = m_colors.textSecondary;
    links.peerLinks = m_peerLinks;
    links.paint(p, exposed);
}

void BrainstormCanvas::paintForeground(QPainter &p, const QRectF &exposed)
{
    if (!currentBrainstormId())
        return;
    const Viewport vp = m_view->effectiveViewport();
    if (const PointerState &ps = pointerState();
        ps.marqueeActive && ps.marqueeStart && ps.marqueeEnd)
        SelectionRectPainter {*ps.marqueeStart, *ps.marqueeEnd, m_colors.accent}.paint(p);

    WhiteboardPainter ink;
    // Pen strokes were left out of the scene sync in rebuild, so this layer is where they are
    // drawn, above the node views.
    for (const auto &n : m_nodes)
        if (isPenNode(n))
            ink.strokes.append(n);
    ink.viewport = vp;
    ink.selectedIds = QSet<QString>(m_selected.begin(), m_selected.end());
    ink.accent = m_colors.accent;
    // Curve handles belong to a single selected node: no search of every node per paint.
    QList<model::BrainstormNode> selectedNodes;
    if (m_selected.size() == 1)
        for (const auto &n : m_nodes)
            if (n.id == m_selected.first()) {
                selectedNodes.append(n);
                break;
            }
    if (const auto handles = curveHandles(selectedNodes, vp.zoom)) {
        ink.handles = handles->points;
        ink.handleStrokeId = handles->strokeId;
    }
    ink.handleFill = m_colors.bar;
    ink.liveStroke = m_liveStroke;
    ink.penColor = ui::paletteColor(m_penColor);
    ink.penWidth = m_penWidth;
    ink.morph = m_morph;
    ink.pointer = m_penCursor;
    ink.cursorColor = m_colors.textSecondary;
    ink.cursorRadius = penCursorRadius(m_eraser, m_penWidth, vp.zoom);
    ink.paint(p, exposed);

    PresenceBoxesPainter presence;
    presence.nodes = m_nodes;
    presence.viewport = vp;
    presence.activeItems = m_peerActivity;
    presence.boxColor = m_colors.textSecondary;
    presence.marquees = m_peerMarquees;
    presence.paint(p);

    if (m_fileDragOver) {
        // The drop overlay: accent at 8 %, a 2 px accent border, an icon and a line of text.
        const QRectF box(QPointF(0, 0), QSizeF(m_view->viewport()->size()));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_colors.accent, 2));
        p.setBrush(CanvasColors::withOpacity(m_colors.accent, 0.08));
        // A 2 px pen reaches 1 px to either side of its line; drawing 1 px inside the edge keeps
        // the whole border visible.
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 9, 9);
        const QFont icon = ui::iconFont(40);
        const QFont text = ui::bodyFont(14, 600);
        const double iconH = QFontMetricsF(icon).height();
        const double textH = QFontMetricsF(text).height();
        // Centres icon, 12 px gap and text as one block. With a box 400 high, an icon of 40 and
        // text of 20, top is 164 and the text starts at 216 and ends at 236, leaving 164 below.
        const double top = (box.height() - iconH - 12 - textH) / 2;
        p.setPen(m_colors.accent);
        p.setFont(icon);
        p.drawText(QRectF(0, top, box.width(), iconH), Qt::AlignCenter, ui::iconGlyph(0xF368));
        p.setFont(text);
        p.drawText(QRectF(0, top + iconH + 12, box.width(), textH), Qt::AlignCenter,
            QStringLiteral("Drop image here"));
    }
}

void BrainstormCanvas::setFileDragOver(bool over)
{
    m_fileDragOver = over;
    m_view->viewport()->update();
}

void BrainstormCanvas::dragEnterEvent(QDragEnterEvent *event)
{
    // A drag that is not accepted here gets no overlay and no drop. The overlay is also not
    // painted without a brainstorm, so both checks agree.
    if (event->mimeData()->hasUrls() && currentBrainstormId()) {
        event->acceptProposedAction();
        setFileDragOver(true);
    }
}

void BrainstormCanvas::dragLeaveEvent(QDragLeaveEvent *)
{
    setFileDragOver(false);
}

void BrainstormCanvas::dropEvent(QDropEvent *event)
{
    // Images are stored by the image store, which the canvas does not have yet: the drop only
    // ends the overlay.
    setFileDragOver(false);
    event->acceptProposedAction();
}

// --- Input ----------------------------------------------------------------------------------

bool BrainstormCanvas::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_emptyState && event->type() == QEvent::MouseButtonDblClick) {
        // The empty state and the view both fill the canvas, so a position in one is valid as a
        // screen point for the other.
        createFirstBrainstorm(static_cast<QMouseEvent *>(event)->position());
        return true;
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (event->type() == QEvent::KeyPress)
            m_pressedKeys.insert(key->nativeScanCode());
        else if (!key->isAutoRepeat())
            m_pressedKeys.remove(key->nativeScanCode());
        handleCanvasKey(key);
    }
    return false; // keys are observed, never consumed
}

void BrainstormCanvas::handleCanvasKey(QKeyEvent *event)
{
    if (event->type() == QEvent::KeyRelease) {
        if (m_heldZoomKey && event->nativeScanCode() == *m_heldZoomKey && !event->isAutoRepeat())
            stopZoomRepeat();
        return;
    }
    if (event->type() != QEvent::KeyPress || !currentBrainstormId())
        return;
    switch (event->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // While text is edited, these keys belong to the editor and must not delete the node
        // around it.
        if (isTextEditing())
            return;
        // A selected connection goes before selected nodes: one key press deletes one or the
        // other, never both.
        if (m_selectedConnection)
            deleteSelectedConnection();
        else if (!m_selected.isEmpty())
            deleteSelectedNodes();
        break;
    case Qt::Key_Escape:
        cancelCanvasModes();
        break;
    default:
        break;
    }
}

// --- Node callbacks -------------------------------------------------------------------------

double BrainstormCanvas::requiredLabelHeight(
    const model::BrainstormNode &node, const QString &text, double width, double border) const
{
    return nodeHeightForWidth(node, text, width, border);
}

void BrainstormCanvas::nodeSelected(const QString &id)
{
    // A node that is already part of a larger selection leaves that selection as it is, unless a
    // connection was selected too.
    if (!m_selected.contains(id) || m_selectedConnection) {
        m_selectedConnection.reset();
        selectOnlyNode(id);
    }
}

void BrainstormCanvas::nodeMoveCommitted(const QString &id, double x, double y)
{
    // Only the fields set here differ from the stored node; writeNode fills in the rest.
    model::NodeChanges c;
    c.x = x;
    c.y = y;
    writeNode(id, c);
}

void BrainstormCanvas::nodeResizeCommitted(const QString &id, double width, double height)
{
    model::NodeChanges c;
    c.width = width;
    c.height = height;
    writeNode(id, c);
}

void BrainstormCanvas::nodeAutoGrown(const QString &id, double width, double height)
{
    nodeResizeCommitted(id, width, height);
}

void BrainstormCanvas::nodeGestureBegan(const QString &id)
{
    // The id is part of the key, so the end matches its own beginning. The different prefix in
    // nodeEditingChanged keeps a gesture and a label edit of the same node apart.
    m_undo->beginUndoGroup(QStringLiteral("gesture:") + id);
}

void BrainstormCanvas::nodeGestureEnded(const QString &id)
{
    m_undo->endUndoGroup(QStringLiteral("gesture:") + id);
}

void BrainstormCanvas::nodeLiveBounds(const QString &id, const QRectF &bounds)
{
    // Nothing is stored during the gesture. nodeLiveEnded has to follow, or the links would stay
    // attached to the last live rectangle.
    m_liveRects.insert(id, bounds);
    m_view->viewport()->update();
}

void BrainstormCanvas::nodeLiveEnded(const QString &id)
{
    m_liveRects.remove(id);
    m_view->viewport()->update();
}

void BrainstormCanvas::nodeRotateCommitted(const QString &id, double rotation)
{
    model::NodeChanges c;
    c.rotation = rotation;
    writeNode(id, c);
}

void BrainstormCanvas::nodeLiveRotation(const QString &, std::optional<double>)
{
    m_view->viewport()->update();
}

void BrainstormCanvas::nodeLabelCommitted(const QString &id, const QString &label)
{
    model::NodeChanges c;
    c.label = label;
    writeNode(id, c);
}

void BrainstormCanvas::nodeAnchorPressed(const QString &id, int side)
{
    // A connection changes nodes: without the edit right no drag starts.
    if (!m_stores.canEdit() || side < 0 || side > 3)
        return;
    // The node must be among the shown ones, since the drag preview starts from it.
    const bool shown
        = std::any_of(m_nodes.begin(), m_nodes.end(), [&](const auto &n) { return n.id == id; });
    if (shown)
        m_pointer->startConnectionDrag(id, ConnectionSide(side));
}

void BrainstormCanvas::nodeAnchorDropped(const QString &id, int side)
{
    // Without a running drag, or when dropped on the node it came from, no connection is made. The
    // side is checked before its cast to the enum, which would take any number.
    const auto &source = pointerState().connectionDragSourceId;
    if (!source || *source == id || side < 0 || side > 3)
        return;
    m_pointer->finishConnection(id, ConnectionSide(side));
}

void BrainstormCanvas::nodeEditRequestTaken(const QString &id)
{
    // A newer request for another node is left waiting.
    if (m_editRequestId == id)
        m_editRequestId.reset();
}

void BrainstormCanvas::nodeEditingChanged(const QString &id, bool editing)
{
    const QString key = QStringLiteral("edit:") + id;
    if (editing)
        m_undo->beginUndoGroup(key);
    else
        m_undo->endUndoGroup(key);
}

void BrainstormCanvas::nodeDuplicateAt(const QString &id, double x, double y)
{
    const auto source = storedNode(id);
    if (!source || !m_stores.canEdit())
        return;
    // One step pushed before both the creation and the second write, so undo goes back to before
    // the copy existed.
    m_undo->pushUndo();
    model::NewNode values;
    values.mindmapId = source->mindmapId;
    values.label = source->label;
    values.colorIndex = source->colorIndex;
    values.shape = source->shape;
    values.size = source->size;
    values.imagePath = source->imagePath;
    values.width = source->width;
    values.height = source->height;
    values.description = source->description;
    values.x = x;
    values.y = y;
    values.strokeWidth = source->strokeWidth;
    // The remaining looks are added by a second write once the copy has an id. The source's
    // connections are not carried over. The copy is selected with setSelection, not selectNewNode,
    // so its label does not open for editing.
    if (const auto copy = m_stores.nodes().createMindMapNode(values)) {
        model::NodeChanges c;
        c.fillColorIndex = source->fillColorIndex;
        c.fontSize = source->fontSize;
        c.cornerRadius = source->cornerRadius;
        c.rotation = source->rotation;
        c.opacity = source->opacity;
        c.strokeColorIndex = source->strokeColorIndex;
        writeNode(copy->id, c);
        setSelection({copy->id});
    }
}

bool BrainstormCanvas::nodeSlashCommand(const QString &, const QString &)
{
    return false; // no slash commands yet: the text is stored as the label
}

} // namespace tav::brainstorm
