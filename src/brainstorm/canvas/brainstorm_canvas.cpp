#include "brainstorm/canvas/brainstorm_canvas.h"

#include "base/log.h"
#include "brainstorm/canvas/canvas_images.h"
#include "brainstorm/logic/editing/canvas_actions.h"
#include "brainstorm/logic/editing/canvas_editing.h"
#include "brainstorm/logic/editing/undo_history.h"
#include "brainstorm/logic/geometry/node_size.h"
#include "brainstorm/logic/geometry/painter_geometry.h"
#include "brainstorm/logic/layout/layout_runner.h"
#include "brainstorm/logic/pen/stroke_geometry.h"
#include "brainstorm/logic/pointer/multi_selection_rules.h"
#include "brainstorm/panels/brainstorm_toolbar.h"
#include "brainstorm/panels/connection_panel.h"
#include "brainstorm/panels/empty_canvas_hint.h"
#include "brainstorm/panels/minimap_view.h"
#include "brainstorm/panels/node_panel.h"
#include "brainstorm/panels/node_style_toolbar.h"
#include "brainstorm/panels/pen_toolbar.h"
#include "brainstorm/panels/selection_frame.h"
#include "brainstorm/pen/pen_layer.h"
#include "brainstorm/scene/canvas_scene.h"
#include "brainstorm/scene/canvas_view.h"
#include "brainstorm/scene/dot_grid_painter.h"
#include "brainstorm/scene/node/node_item.h"
#include "brainstorm/scene/selection_rect_painter.h"
#include "brainstorm/scene/whiteboard_painter.h"
#include "model/repositories/stores.h"
#include "store/value.h"
#include "ui/shortcuts/shortcut_matcher.h"
#include "ui/text/plain_text.h"
#include "ui/theme/palette_colors.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QApplication>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QGraphicsTextItem>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <cstring>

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
    c.accent = ui::effectiveAccentColor(theme);
    return c;
}

// A centred column of an icon, a gap and a text, for the hint of an empty brainstorm.
QWidget *iconAndText(QWidget *parent, char32_t icon, double iconSize, int gap, QLabel **text)
{
    auto *box = new QWidget(parent);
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
    col->addStretch();
    col->addWidget(glyph);
    col->addWidget(*text);
    col->addStretch();
    return box;
}

// The connection-drag preview, shown once the pointer has moved 6 px from where the drag began,
// with the snap highlight fading in and out at the last anchor under the drag.
template <class Into> void takeDragPreview(Into &into, const PointerState &ps, double snap)
{
    if (!ps.connectionDragStarted || !ps.connectionDragSourceId || !ps.connectionDragPoint)
        return;
    into.dragSourceId = ps.connectionDragSourceId;
    into.dragSourceSide = ps.connectionDragSourceSide;
    into.dragPoint = ps.connectionDragPoint;
    if (ps.lastAnchorUnderDrag) {
        into.dragTargetId = ps.lastAnchorUnderDrag->nodeId;
        into.dragTargetSide = ps.lastAnchorUnderDrag->side;
    }
    into.snap = snap;
}

} // namespace

BrainstormCanvas::BrainstormCanvas(model::Stores &stores, QWidget *parent)
    : QWidget(parent)
    , m_stores(stores)
    , m_theme(ui::defaultAppTheme())
    , m_colors(colorsOf(m_theme))
    , m_selection(m_shown, [this] { scheduleRebuild(); })
{
    setFocusPolicy(Qt::StrongFocus);
    // Files are dropped on the view's viewport (see CanvasImages).
    setAcceptDrops(false);
    m_undo = new CanvasUndoHistory(stores, this);
    m_layout = new LayoutRunner(stores, *m_undo, this);
    m_scene = new CanvasScene(*this, this);
    m_view = new CanvasView(m_scene, this);
    connect(m_scene, &CanvasScene::farLayerChanged, this, [this] { m_view->viewport()->update(); });
    m_view->setBackgroundLayers(
        [this](QPainter &p, const QRectF &exposed) { paintBackground(p, exposed); });
    m_view->setForegroundLayers(
        [this](QPainter &p, const QRectF &exposed) { paintForeground(p, exposed); });
    m_view->installEventFilter(this);
    // The canvas's focus is the view's, where the key handler listens: a click on a button over
    // the canvas (which takes no focus itself) leaves the keys with the canvas.
    setFocusProxy(m_view);
    m_view->setAcceptDrops(false);
    m_viewportControl = new CanvasViewportControl(
        stores, *m_view, *m_scene, m_shown, [this] { return m_input->state().lastPointer; },
        [this] {
            if (m_panels) {
                m_panels->placeSelectionFrame();
                m_panels->followViewport();
            }
        },
        this);
    m_pen = std::make_unique<CanvasPen>(stores, *m_undo,
        CanvasPen::Canvas {m_shown, m_selection, *m_viewportControl, *m_view,
            [this] { return m_input->state().lastPointer; },
            [this] { return m_commands->multiEditStart().has_value(); },
            [this] {
                if (m_panels)
                    m_panels->place(); // the inspectors stand below the pen toolbar while it shows
                scheduleRebuild();
            }});

    QLabel *hintText = nullptr;
    m_hint = iconAndText(this, 0xF394, 48, 16, &hintText);
    m_hintText = hintText;
    // The whole screen while the space has no brainstorm.
    m_emptyState
        = new EmptyCanvasHint([this](QPointF point) { createFirstBrainstorm(point); }, this);

    // The floating message over the canvas.
    m_message = new QLabel(this);
    m_message->setFont(ui::bodyFont(13, 500));
    m_message->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_message->setContentsMargins(16, 10, 16, 10);
    m_message->hide();
    m_messageTimer = new QTimer(this);
    m_messageTimer->setSingleShot(true);
    m_messageTimer->setInterval(4000);
    connect(m_messageTimer, &QTimer::timeout, m_message, &QWidget::hide);
    m_farPrepareTimer = new QTimer(this);
    m_farPrepareTimer->setSingleShot(true);
    m_farPrepareTimer->setInterval(kFarPrepareIdleMs);
    connect(m_farPrepareTimer, &QTimer::timeout, this, &BrainstormCanvas::prepareFar);

    // Pointer input: the view's events go to the pointer machine, which answers through it.
    m_input = new CanvasPointerInput(
        {stores, *m_undo, m_shown, m_selection, *m_viewportControl, *m_pen, *m_view,
            [this] { return isTextEditing(); }, [this] { clearSelection(); },
            [this](QPointF point) { m_commands->addNodeAt(point); }, [this] { scheduleRebuild(); }},
        this);
    connect(m_input, &CanvasPointerInput::cursorReported, this,
        &BrainstormCanvas::cursorPresenceReported);
    connect(m_input, &CanvasPointerInput::marqueeReported, this,
        &BrainstormCanvas::marqueePresenceReported);
    connect(m_input, &CanvasPointerInput::linkPreviewReported, this,
        &BrainstormCanvas::linkPreviewReported);
    m_commands = std::make_unique<CanvasCommands>(CanvasCommands::Canvas {stores, *m_undo,
        *m_layout, m_shown, m_selection, *m_viewportControl, *m_input, *m_scene,
        [this] { scheduleRebuild(); }, [this](const QString &text) { showCanvasMessage(text); },
        [this](const QList<model::BrainstormNode> &nodes) { replaceNodesInState(nodes); }});
    m_images = new CanvasImages(
        {*this, stores, *m_undo, m_selection, *m_viewportControl, *m_input, m_commands->editing(),
            *m_view, [this](const QString &text) { showCanvasMessage(text); },
            [this](bool over) { setFileDragOver(over); }},
        this);
    m_commands->setImages(m_images);
    m_commands->editing().setImagePicker(
        [this](const model::BrainstormNode &node) { return m_images->pickImageForNode(node.id); });
    // A picture that arrived is drawn by the views that show it.
    connect(&m_images->nodeImages(), &NodeImages::changed, this, [this](const QString &path) {
        for (const auto &n : m_shown.nodes())
            if (n.imagePath == path)
                if (NodeItem *item = nodeItem(n.id))
                    item->update();
    });
    connect(m_view, &CanvasView::sizeChanged, this, [this](QSizeF size) {
        // After the frame, and only while the screen exists (the timer's context).
        QTimer::singleShot(0, this, [this, size] {
            if (m_viewportControl->setViewportSize(size))
                scheduleRebuild();
        });
    });

    connect(
        &stores.brainstorms(), &NotifierBase::changed, this, &BrainstormCanvas::scheduleRebuild);
    connect(&stores.nodes(), &NotifierBase::changed, this, &BrainstormCanvas::scheduleRebuild);
    connect(
        &stores.currentSpace(), &NotifierBase::changed, this, &BrainstormCanvas::scheduleRebuild);
    connect(&stores.selectedBrainstormId(), &NotifierBase::changed, this,
        &BrainstormCanvas::onSelectedBrainstormChanged);
    connect(m_undo, &CanvasUndoHistory::historyChanged, this, &BrainstormCanvas::scheduleRebuild);
    // The node views offer their gestures only with the edit right.
    connect(&stores.currentSpaceRole(), &NotifierBase::changed, this, [this] {
        m_shown.markChanged(); // every view's inputs change
        scheduleRebuild();
    });
    m_lastSelectedBrainstorm = stores.selectedBrainstormId().value();

    m_input->setPen(&m_pen->layer());
    connect(&stores.currentSpaceRole(), &NotifierBase::changed, this,
        [this] { m_pen->layer().editRightChanged(); });
    connect(m_view, &CanvasView::pointerLeft, this, [this] {
        if (PenPointer *pen = m_input->pen())
            pen->updatePenCursor(std::nullopt);
    });

    m_panels = new CanvasPanels({*this, stores, *m_undo, *m_layout, m_shown, m_selection,
                                    *m_viewportControl, *m_pen, *m_commands, *m_input, *m_scene,
                                    *m_view, m_colors, m_liveRects, [this] { scheduleRebuild(); },
                                    [this](const NodeDraft &draft) { relayItemDraft(draft); }},
        this);
    setTheme(m_theme);
    watchBindings();
    rebuild();
    QTimer::singleShot(0, this, &BrainstormCanvas::afterFirstFrame);
}

BrainstormCanvas::~BrainstormCanvas()
{
    m_input->setPen(nullptr);
    m_pen->dispose();
    m_layout->cancel();
    m_viewportControl->dispose();
    // The frame and the bar report nothing while the screen goes.
    m_panels->dispose();
    // The items report to this canvas while they go; let them go first, committing nothing.
    m_scene->prepareDisposal();
    m_view->setScene(nullptr);
    delete m_scene;
    m_scene = nullptr;
}

void BrainstormCanvas::setTheme(const ui::AppTheme &theme)
{
    m_theme = theme;
    m_colors = colorsOf(theme);
    ui::setAppThemeContext(this, theme); // for the panels over the canvas
    QPalette pal = palette();
    pal.setColor(QPalette::Window, m_colors.page);
    setPalette(pal);
    setAutoFillBackground(true);
    m_view->setBackgroundBrush(m_colors.page);
    const QString muted = QStringLiteral("color:%1;background:transparent")
                              .arg(m_colors.textMuted.name(QColor::HexArgb));
    for (QLabel *l : m_hint->findChildren<QLabel *>())
        l->setStyleSheet(muted);
    m_emptyState->setColors(m_colors.textMuted, m_colors.textSecondary);
    for (auto *item : m_scene->items())
        item->update();
    m_scene->refreshFar();
    // The panels' kit controls look their theme up from here.
    ui::setAppThemeContext(this, theme);
    m_panels->setTheme(theme);
    scheduleRebuild();
}

QString BrainstormCanvas::addNodeKeyLabel() const
{
    const QString id = QStringLiteral("brainstorm.addNode");
    if (m_bindings)
        if (const auto it = m_bindings->value().constFind(id); it != m_bindings->value().constEnd())
            return ui::shortcutLabel(*it);
    for (const ui::ShortcutDef &def : ui::defaultShortcuts())
        if (def.id == id)
            return ui::shortcutLabel(def.defaultBinding);
    return {};
}

void BrainstormCanvas::watchBindings()
{
    const ui::ShortcutBindingsNotifier *bindings = ui::shortcutBindingsOf(this);
    if (bindings == m_bindings)
        return;
    disconnect(m_bindingsConnection);
    m_bindings = bindings;
    if (m_bindings)
        m_bindingsConnection = connect(
            m_bindings.data(), &NotifierBase::changed, this, &BrainstormCanvas::scheduleRebuild);
    scheduleRebuild();
}

void BrainstormCanvas::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange)
        watchBindings();
    // A key released while another window is active never reaches the canvas: a held zoom key
    // would zoom on and on.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        m_viewportControl->releaseHeldKeys();
}

void BrainstormCanvas::setRemoteDrafts(const QHash<QString, NodeDraft> &drafts)
{
    // Co-workers dragging nodes hand new drafts many times a second. While the node views show
    // the shown nodes as they stand (no rebuild is waiting), the drafted nodes change in place
    // and only their views are given new inputs; the rest follows as after a rebuild.
    const bool inStep = !m_rebuildPending && m_synced && m_syncedGeneration == m_shown.generation()
        && currentBrainstormId();
    const std::optional<QStringList> changed = inStep
        ? m_shown.moveDrafts(
            drafts, m_stores.nodes().value(), m_stores.selectedBrainstormId().value())
        : std::nullopt;
    if (!changed) {
        m_shown.setDrafts(drafts);
        scheduleRebuild();
        return;
    }
    if (changed->isEmpty())
        return;
    const QSet<QString> selected = m_selection.set();
    const bool sole = m_selection.ids().size() == 1;
    const auto &index = m_shown.index();
    for (const QString &id : *changed) {
        NodeItem *item = nodeItem(id);
        const auto at = index.constFind(id);
        if (!item || at == index.constEnd())
            continue;
        const NodeViewInputs in = nodeViewInputs(m_shown.nodes().at(*at), selected, sole);
        if (!(item->inputs() == in))
            item->setInputs(in);
    }
    m_syncedGeneration = m_shown.generation();
    followShownNodes();
}

void BrainstormCanvas::setPeerActivity(const QHash<QString, PeerActivity> &items)
{
    m_peerActivity = items;
    m_view->viewport()->update();
}

void BrainstormCanvas::setPeerMarquees(const QList<PeerMarquee> &marquees)
{
    m_peerMarquees.clear();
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

std::optional<QString> BrainstormCanvas::currentBrainstormId() const
{
    return shownBrainstormId(m_stores);
}

// --- Rebuild --------------------------------------------------------------------------------

void BrainstormCanvas::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QMetaObject::invokeMethod(this, &BrainstormCanvas::rebuild, Qt::QueuedConnection);
}

void BrainstormCanvas::rebuildNow()
{
    rebuild();
}

void BrainstormCanvas::rebuild()
{
    m_rebuildPending = false;
    if (!m_scene)
        return;
    // Every rebuild moves the viewport save to 400 ms from now.
    m_viewportControl->scheduleSave();

    const bool noBrainstorms = m_stores.brainstorms().value().isEmpty();
    const auto current = currentBrainstormId();
    const auto selectedId = m_stores.selectedBrainstormId().value();

    // The shown nodes are worked out again only when the node list, the brainstorm or the drafts
    // changed (a rebuild for a new selection or gesture state keeps them).
    m_shown.take(m_stores.nodes().value(), selectedId);

    // One view per node that is not a pen stroke.
    const QSet<QString> selected = m_selection.set();
    const bool sole = m_selection.ids().size() == 1;
    if (!syncSelectionOnly(current.has_value(), selected, sole)) {
        QList<NodeViewInputs> inputs;
        inputs.reserve(m_shown.nodes().size());
        for (const auto &n : m_shown.nodes())
            if (!isPenNode(n))
                inputs.append(nodeViewInputs(n, selected, sole));
        m_scene->syncNodes(current ? inputs : QList<NodeViewInputs> {});
        rememberSyncedInputs(current.has_value(), selected);
    }

    m_emptyState->setVisible(noBrainstorms);
    if (m_view->isHidden() != noBrainstorms) {
        // The keyboard stays with the canvas when the view goes for the empty state (the view,
        // hidden with the focus, would hand it to the next widget in the window, a sidebar
        // button) and goes back to the view when a brainstorm comes, also while a dialog has
        // the window's activation.
        QWidget *focus = window()->focusWidget();
        const bool keysHere = focus && (focus == this || isAncestorOf(focus));
        if (noBrainstorms) {
            setFocusProxy(nullptr);
            if (keysHere)
                setFocus(Qt::OtherFocusReason);
            m_view->setVisible(false);
        } else {
            m_view->setVisible(true);
            setFocusProxy(m_view);
            if (keysHere)
                m_view->setFocus(Qt::OtherFocusReason);
        }
    }
    const bool showHint = current && m_shown.nodes().isEmpty();
    m_hintText->setText(
        QStringLiteral("Double-click or ") + addNodeKeyLabel() + QStringLiteral(" for a new node"));
    m_hint->setVisible(showHint && !noBrainstorms);
    followShownNodes();
    // After the frame: the connection-drag preview goes to co-workers when it changed.
    m_input->machine().reportLinkPresence();
    emit rebuilt();
}

void BrainstormCanvas::followShownNodes()
{
    m_panels->update();
    layoutOverlays();
    m_input->applyCursor();
    m_input->updateAnchorHighlight();
    m_view->viewport()->update();
    // The scene hands the changes of its items to the view in a call it queued for the end of
    // this turn, behind a repaint that may already be asked for, and then asks for a second one;
    // made now, the changes come with the one repaint (a rubber band over every node is drawn
    // once, not twice).
    QCoreApplication::sendPostedEvents(m_scene, QEvent::MetaCall);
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
    if (!known)
        m_stores.setSelectedBrainstormId(
            list.isEmpty() ? std::nullopt : std::optional<QString>(list.first().id));
    if (const auto id = m_stores.selectedBrainstormId().value())
        m_viewportControl->restore(*id);
    m_lastSelectedBrainstorm = m_stores.selectedBrainstormId().value();
    // The view, or the canvas itself while the empty state shows.
    setFocus(Qt::OtherFocusReason);
    scheduleRebuild();
}

void BrainstormCanvas::onSelectedBrainstormChanged()
{
    const auto next = m_stores.selectedBrainstormId().value();
    const auto previous = m_lastSelectedBrainstorm;
    m_lastSelectedBrainstorm = next;
    if (previous == next)
        return;
    // A label being edited keeps its text, in its own brainstorm and undo step.
    endLabelEditing();
    // The selection belongs to the brainstorm it was made in: the previous one keeps it for when
    // it comes back, and nothing of it reaches the commands of the next one. Gestures and hovers
    // over the previous brainstorm's nodes end.
    m_selection.switchBrainstorm(previous, next, m_stores.nodes().value());
    m_input->machine().cancelConnectionDrag();
    m_input->machine().cancelMarquee();
    m_input->machine().setHoveredConnection(std::nullopt);
    m_pen->layer().cancelStroke();
    m_panels->dropSwatchPreview();
    m_viewportControl->switched(previous, next);
    // The views are made anew: a picture that was not here is looked for again.
    m_images->nodeImages().forgetMissing();
    scheduleRebuild();
}

void BrainstormCanvas::endLabelEditing()
{
    // The editor commits its text as when a click elsewhere ends it.
    if (QGraphicsItem *focus = m_scene ? m_scene->focusItem() : nullptr; focus && isTextEditing())
        focus->clearFocus();
}

void BrainstormCanvas::layoutOverlays()
{
    m_view->setGeometry(rect());
    m_hint->setGeometry(rect());
    m_emptyState->setGeometry(rect());
    if (m_panels)
        m_panels->place();
    if (m_message->isVisible()) {
        m_message->adjustSize();
        m_message->move((width() - m_message->width()) / 2, height() - m_message->height() - 24);
        m_message->raise();
    }
    if (m_panels)
        m_panels->layoutSelectionOverlays();
}

void BrainstormCanvas::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutOverlays();
}

void BrainstormCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_colors.page);
}

// --- Selection and modes --------------------------------------------------------------------

void BrainstormCanvas::clearSelection()
{
    m_view->setFocus(Qt::OtherFocusReason);
    m_selection.clear();
    m_input->machine().cancelConnectionDrag();
}

void BrainstormCanvas::cancelCanvasModes()
{
    m_selection.clear();
    m_input->machine().cancelConnectionDrag();
    m_input->machine().cancelMarquee();
    m_pen->cancel();
    scheduleRebuild();
}

bool BrainstormCanvas::isTextEditing() const
{
    QWidget *w = QApplication::focusWidget();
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
    return text && (text->textInteractionFlags() & Qt::TextEditable);
}

void BrainstormCanvas::createFirstBrainstorm(QPointF screenPoint)
{
    const auto created = m_stores.brainstorms().createBrainstorm(QStringLiteral("Untitled"));
    if (!created)
        return;
    m_stores.setSelectedBrainstormId(created->id);
    QTimer::singleShot(0, this, [this, screenPoint] {
        rebuild();
        // The canvas was hidden behind the empty state until now: typing goes to the new label.
        m_view->setFocus(Qt::OtherFocusReason);
        m_commands->addNodeAt(screenPoint);
    });
}

// --- Node views -----------------------------------------------------------------------------

NodeViewInputs BrainstormCanvas::nodeViewInputs(
    const model::BrainstormNode &node, const QSet<QString> &selected, bool sole) const
{
    NodeViewInputs in;
    in.node = node;
    in.isSelected = selected.contains(node.id);
    in.isSoleSelection = sole && in.isSelected;
    in.followsRemoteDraft = m_shown.followsDraft(node.id);
    if (in.isSelected) {
        const NodePreview preview = nodePreviewOf(m_panels->hoveredSwatch());
        in.previewFillColorIndex = preview.fill;
        in.previewBorderColorIndex = preview.border;
    }
    in.penMode = m_pen->mode();
    in.connectionDragActive = m_input->state().connectionDragSourceId.has_value();
    in.connectionDragSourceId = m_input->state().connectionDragSourceId;
    in.connectionDragPoint = m_input->state().connectionDragPoint;
    in.editRequested = m_selection.editRequestId() == node.id;
    in.canEdit = canEdit();
    return in;
}

bool BrainstormCanvas::syncSelectionOnly(bool current, const QSet<QString> &selected, bool sole)
{
    const PointerState &ps = m_input->state();
    if (!m_synced || !current || m_shown.generation() != m_syncedGeneration
        || m_pen->mode() != m_syncedPen || ps.connectionDragSourceId != m_syncedDragSource
        || ps.connectionDragPoint != m_syncedDragPoint)
        return false;
    const auto &index = m_shown.index();
    // Views of the same node records (the generation is the synced one) that join or leave a
    // selection of several, with no preview or edit request either way, take the selection
    // alone; the others get their inputs made and compared.
    const NodePreview preview = nodePreviewOf(m_panels->hoveredSwatch());
    const bool previewNone = !preview.fill && !preview.border;
    const bool editable = canEdit();
    const auto sync = [&](const QString &id, bool isSelected) {
        NodeItem *item = nodeItem(id);
        if (!item)
            return;
        const NodeViewInputs &had = item->inputs();
        if (!sole && !had.isSoleSelection && !had.editRequested && m_selection.editRequestId() != id
            && !had.previewFillColorIndex && !had.previewBorderColorIndex
            && (!isSelected || previewNone) && had.canEdit == editable
            && item->takeSelectionAmongSeveral(isSelected))
            return;
        const auto at = index.constFind(id);
        if (at == index.constEnd())
            return;
        const NodeViewInputs in = nodeViewInputs(m_shown.nodes().at(*at), selected, sole);
        if (!(item->inputs() == in))
            item->setInputs(in);
    };
    // The views whose inputs can differ, each once: those selected before or now, and those
    // asked to edit (walked in place: a band over 10,000 nodes makes no joint set of them).
    for (const QString &id : std::as_const(m_syncedSelected))
        sync(id, selected.contains(id));
    for (const QString &id : selected)
        if (!m_syncedSelected.contains(id))
            sync(id, true);
    const auto elsewhere = [&](const QString &id) {
        return !m_syncedSelected.contains(id) && !selected.contains(id);
    };
    if (m_syncedEdit && elsewhere(*m_syncedEdit))
        sync(*m_syncedEdit, false);
    if (m_selection.editRequestId() && m_selection.editRequestId() != m_syncedEdit
        && elsewhere(*m_selection.editRequestId()))
        sync(*m_selection.editRequestId(), false);
    m_syncedSelected = selected;
    m_syncedEdit = m_selection.editRequestId();
    return true;
}

void BrainstormCanvas::rememberSyncedInputs(bool current, const QSet<QString> &selected)
{
    m_synced = current;
    m_syncedGeneration = m_shown.generation();
    m_syncedSelected = selected;
    m_syncedEdit = m_selection.editRequestId();
    m_syncedPen = m_pen->mode();
    m_syncedDragSource = m_input->state().connectionDragSourceId;
    m_syncedDragPoint = m_input->state().connectionDragPoint;
}

// --- Painting -------------------------------------------------------------------------------

bool BrainstormCanvas::BackgroundInputs::sameAs(const BackgroundInputs &o) const
{
    return viewport == o.viewport && exposed == o.exposed && box == o.box && page == o.page
        && dot == o.dot && accent == o.accent && link == o.link
        && nodesGeneration == o.nodesGeneration && dragSourceId == o.dragSourceId
        && dragTargetId == o.dragTargetId && dragSourceSide == o.dragSourceSide
        && dragTargetSide == o.dragTargetSide && dragPoint == o.dragPoint && snap == o.snap
        && selected == o.selected && hovered == o.hovered && liveRects == o.liveRects
        && peerLinks.isSharedWith(o.peerLinks);
}

void BrainstormCanvas::paintBackground(QPainter &p, const QRectF &exposed)
{
    // Each frame puts the far frame's one-time work off until the canvas is idle again: it is
    // not done while a person resizes the window or zooms, only after.
    if (!farPrepared())
        m_farPrepareTimer->start();
    // At fit to view the layer holds thousands of connection curves; a repaint that changes
    // none of them (a rubber band's moves and release, a hover) copies the last frame's layer.
    const Viewport vp = m_view->effectiveViewport();
    const QSizeF box(m_view->viewport()->size());
    // (Where the exposed part covers the box, as in every frame of the view, the layer is drawn
    // for the box itself: the same picture, whatever margin the exposed part has.)
    const QRectF whole(QPointF(0, 0), box);
    const bool wholeBox = exposed.contains(whole);
    BackgroundInputs in;
    in.viewport = vp;
    in.exposed = wholeBox ? whole : exposed;
    in.box = box;
    in.page = m_colors.page;
    in.dot = m_colors.dot;
    in.accent = m_colors.accent;
    in.link = m_colors.textSecondary;
    in.nodesGeneration = currentBrainstormId() ? m_shown.generation() + 1 : 0;
    const PointerState &ps = m_input->state();
    takeDragPreview(in, ps, m_input->anchorHighlight());
    in.selected = m_selection.connection();
    in.hovered = ps.hoveredConnection;
    in.liveRects = m_liveRects;
    in.peerLinks = m_peerLinks;
    const bool same = wholeBox && m_backgroundInputs && m_backgroundInputs->sameAs(in);
    m_backgroundInputs = std::move(in);
    const QRectF drawn = m_backgroundInputs->exposed;
    const auto draw = [&](QPainter &into) { drawBackground(into, drawn, vp); };
    if (!m_scene->isFar()) {
        m_backgroundCache.paint(p, whole, same, draw);
        return;
    }
    // Far out the node views are boxes, drawn here over the layer in stacking order: filled into
    // a copy of the layer's picture where the painter takes it pixel for pixel, otherwise
    // through the painter.
    const QTransform view = m_view->viewportTransform();
    if (!wholeBox || !LayerCache::copyable(p, whole)) {
        m_backgroundCache.paint(p, whole, same, draw);
        FarBoxPainter boxes(p, view, whole, m_colors.accent);
        m_scene->paintFar(boxes);
        return;
    }
    QImage &frame = m_farFrame.copyOf(m_backgroundCache.picture(p, whole, same, draw));
    {
        FarBoxPainter boxes(
            frame, view, whole, m_colors.accent, p.testRenderHint(QPainter::Antialiasing));
        m_scene->paintFar(boxes);
    }
    p.drawImage(QPointF(0, 0), frame);
}

bool BrainstormCanvas::farPrepared() const
{
    const QWidget *box = m_view->viewport();
    const qreal dpr = box->devicePixelRatio();
    const QSize pixels = (QSizeF(box->size()) * dpr).toSize();
    return m_backgroundCache.preparedFor(pixels, dpr) && m_farFrame.preparedFor(pixels, dpr)
        && m_scene->farPrepared();
}

void BrainstormCanvas::prepareFar()
{
    const QWidget *box = m_view->viewport();
    const qreal dpr = box->devicePixelRatio();
    const QSize pixels = (QSizeF(box->size()) * dpr).toSize();
    m_backgroundCache.prepare(pixels, dpr);
    m_farFrame.prepare(pixels, dpr);
    m_scene->prepareFar();
}

void BrainstormCanvas::drawBackground(QPainter &p, const QRectF &exposed, const Viewport &vp)
{
    p.fillRect(exposed, m_colors.page);
    DotGridPainter {vp, m_colors.dot}.paint(p, QSizeF(m_view->viewport()->size()));
    if (!currentBrainstormId())
        return;
    MindMapPainter links;
    links.nodes = m_shown.nodes();
    links.index = m_shown.connections();
    links.viewport = vp;
    const PointerState &ps = m_input->state();
    takeDragPreview(links, ps, m_input->anchorHighlight());
    links.selected = m_selection.connection();
    links.hovered = ps.hoveredConnection;
    links.selectionColor = m_colors.accent;
    links.liveRects = m_liveRects;
    links.linkColor = m_colors.textSecondary;
    links.peerLinks = m_peerLinks;
    links.nodeIndex = &m_shown.index();
    links.reach = &m_shown.reach();
    links.kept = &m_keptCurves;
    links.paint(p, exposed);
}

void BrainstormCanvas::paintForeground(QPainter &p, const QRectF &exposed)
{
    if (!currentBrainstormId())
        return;
    const Viewport vp = m_view->effectiveViewport();
    if (const PointerState &ps = m_input->state();
        ps.marqueeActive && ps.marqueeStart && ps.marqueeEnd)
        SelectionRectPainter {*ps.marqueeStart, *ps.marqueeEnd, m_colors.accent}.paint(p);

    WhiteboardPainter ink;
    ink.strokes = withPreview(m_shown.penNodes(), m_selection.ids(), m_panels->hoveredSwatch());
    ink.viewport = vp;
    ink.selectedIds = m_selection.set();
    ink.accent = m_colors.accent;
    if (const auto handles = m_pen->layer().curveHandlePoints()) {
        ink.handles = handles->points;
        ink.handleStrokeId = handles->strokeId;
    }
    ink.handleFill = m_colors.raised;
    ink.liveStroke = m_pen->liveStroke();
    ink.penColor = ui::paletteColor(m_pen->colorValue());
    ink.penWidth = m_pen->width();
    ink.morph = m_pen->morph();
    ink.pointer = m_pen->cursor();
    ink.cursorColor = m_colors.textSecondary;
    ink.cursorRadius = penCursorRadius(m_pen->eraserOn(), m_pen->width(), vp.zoom);
    ink.paint(p, exposed);

    PresenceBoxesPainter presence;
    presence.nodes = m_shown.nodes();
    presence.viewport = vp;
    presence.activeItems = m_peerActivity;
    presence.boxColor = m_colors.textSecondary;
    presence.marquees = m_peerMarquees;
    presence.shadows = &m_keptShadows;
    presence.paint(p);

    if (m_fileDragOver) {
        // The drop overlay: accent at 8 %, a 2 px accent border, an icon and a line of text.
        const QRectF box(QPointF(0, 0), QSizeF(m_view->viewport()->size()));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_colors.accent, 2));
        p.setBrush(CanvasColors::withOpacity(m_colors.accent, 0.08));
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 9, 9);
        const QFont icon = ui::iconFont(40);
        const QFont text = ui::bodyFont(14, 600);
        const double iconH = QFontMetricsF(icon).height();
        const double textH = QFontMetricsF(text).height();
        const double top = (box.height() - iconH - 12 - textH) / 2;
        p.setPen(m_colors.accent);
        p.setFont(icon);
        p.drawText(QRectF(0, top, box.width(), iconH), Qt::AlignCenter, ui::iconGlyph(0xF368));
        p.setFont(text);
        p.drawText(QRectF(0, top + iconH + 12, box.width(), textH), Qt::AlignCenter,
            QStringLiteral("Drop image here"));
    }
}

void BrainstormCanvas::setImageServices(SpaceImages *images)
{
    m_images->setServices(images);
    for (auto *item : m_scene->items())
        item->update();
}

NodeImageLook BrainstormCanvas::nodeImage(const QString &imagePath)
{
    return m_images->nodeImages().look(imagePath);
}

void BrainstormCanvas::setFileDragOver(bool over)
{
    m_fileDragOver = over;
    m_view->viewport()->update();
}

// --- Input ----------------------------------------------------------------------------------

bool BrainstormCanvas::eventFilter(QObject * /*watched*/, QEvent *event)
{
    if (event->type() == QEvent::FocusOut)
        m_viewportControl->releaseHeldKeys();
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        m_viewportControl->keyPressed(key->nativeScanCode());
        if (handleCanvasKey(key))
            return true;
    } else if (event->type() == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(event);
        m_viewportControl->keyReleased(key->nativeScanCode(), key->isAutoRepeat());
    }
    return false; // other keys are observed, not consumed
}

bool BrainstormCanvas::handleCanvasKey(QKeyEvent *event)
{
    if (event->type() != QEvent::KeyPress || !currentBrainstormId())
        return false;
    // A matched shortcut ends the key's handling, even when its action does nothing.
    if (!isTextEditing()) {
        const ui::ShortcutBindingsNotifier *bindings = ui::shortcutBindingsOf(this);
        const auto id = ui::matchShortcut(bindings ? bindings->value() : ui::ShortcutBindings {},
            model::ShortcutScope::brainstorm, ui::keyInputOf(*event), false);
        if (id) {
            m_commands->runShortcut(*id, event->nativeScanCode());
            return true;
        }
    }
    switch (event->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (isTextEditing())
            return false;
        if (m_selection.connection())
            m_commands->deleteSelectedConnection();
        else if (!m_selection.ids().isEmpty())
            m_commands->deleteSelectedNodes();
        return true;
    case Qt::Key_Escape:
        // A label being edited ends as a click elsewhere ends it: its text is committed.
        // Otherwise the editor kept the keyboard, and the next keys went on into the label.
        endLabelEditing();
        cancelCanvasModes();
        return false;
    default:
        return false;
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
    m_view->setFocus(Qt::OtherFocusReason);
    QStringList next;
    if (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) {
        next = m_selection.ids();
        if (!next.removeAll(id))
            next.append(id);
    } else {
        next = {id};
    }
    m_selection.selectNodes(next);
}

void BrainstormCanvas::nodeMoveCommitted(const QString &id, double x, double y)
{
    if (!canEdit())
        return;
    m_commands->editing().pushUndoFor(id);
    m_commands->editing().moveNode(id, x, y);
}

void BrainstormCanvas::nodeResizeCommitted(const QString &id, double width, double height)
{
    if (!canEdit())
        return;
    m_commands->editing().pushUndoFor(id);
    model::NodeChanges c;
    c.width = width;
    c.height = height;
    m_commands->editing().changeNode(id, c);
}

void BrainstormCanvas::nodeAutoGrown(const QString &id, double width, double height)
{
    model::NodeChanges c;
    c.width = width;
    c.height = height;
    m_commands->editing().changeNode(id, c);
}

void BrainstormCanvas::nodeGestureBegan(const QString &id)
{
    m_undo->beginUndoGroup(QStringLiteral("gesture:") + id);
}

void BrainstormCanvas::nodeGestureEnded(const QString &id)
{
    m_undo->endUndoGroup(QStringLiteral("gesture:") + id);
}

void BrainstormCanvas::nodeLiveBounds(const QString &id, const QRectF &bounds)
{
    m_liveRects.insert(id, bounds);
    NodeDraft draft;
    draft.itemId = id;
    draft.x = bounds.left();
    draft.y = bounds.top();
    draft.width = bounds.width();
    draft.height = bounds.height();
    relayItemDraft(draft);
    m_panels->placeSelectionFrame();
    m_view->viewport()->update();
}

void BrainstormCanvas::nodeLiveEnded(const QString &id)
{
    relayItemDraft(NodeDraft {id, {}, {}, {}, {}, {}, {}, {}});
    m_liveRects.remove(id);
    m_panels->placeSelectionFrame();
    m_view->viewport()->update();
}

void BrainstormCanvas::nodeRotateCommitted(const QString &id, double rotation)
{
    if (!canEdit())
        return;
    m_commands->editing().pushUndoFor(id);
    model::NodeChanges c;
    c.rotation = rotation;
    m_commands->editing().changeNode(id, c);
}

void BrainstormCanvas::nodeLiveRotation(const QString &id, std::optional<double> rotation)
{
    NodeDraft draft;
    draft.itemId = id;
    draft.rotation = rotation;
    relayItemDraft(draft);
    m_view->viewport()->update();
}

void BrainstormCanvas::relayItemDraft(const NodeDraft &draft)
{
    // Co-workers see live previews through whoever listens (the sync layer, once connected).
    emit itemDraftRelayed(draft);
}

void BrainstormCanvas::nodeLabelCommitted(const QString &id, const QString &label)
{
    if (!canEdit())
        return;
    m_commands->editing().pushUndoFor(id);
    model::NodeChanges c;
    c.label = label;
    m_commands->editing().changeNode(id, c);
}

void BrainstormCanvas::nodeAnchorPressed(const QString &id, int side)
{
    // A connection changes nodes: without the edit right no drag starts.
    if (!canEdit() || side < 0 || side > 3)
        return;
    // Only a node that is shown starts a drag.
    if (m_shown.index().contains(id))
        m_input->machine().startConnectionDrag(id, ConnectionSide(side));
}

void BrainstormCanvas::nodeAnchorDropped(const QString &id, int side)
{
    const auto &source = m_input->state().connectionDragSourceId;
    if (!source || *source == id || side < 0 || side > 3)
        return;
    m_input->machine().finishConnection(id, ConnectionSide(side));
}

void BrainstormCanvas::nodeEditRequestTaken(const QString &id)
{
    m_selection.editRequestTaken(id);
}

void BrainstormCanvas::nodeEditingChanged(const QString &id, bool editing)
{
    const QString key = QStringLiteral("edit:") + id;
    if (editing) {
        m_undo->beginUndoGroup(key);
    } else {
        // The group closes after the handler that reported the end has returned, so the label
        // it commits next falls into the same step.
        QMetaObject::invokeMethod(
            this, [this, key] { m_undo->endUndoGroup(key); }, Qt::QueuedConnection);
    }
    scheduleRebuild();
}

void BrainstormCanvas::nodeDuplicateAt(const QString &id, double x, double y)
{
    m_commands->duplicateNodeAt(id, x, y);
}

bool BrainstormCanvas::nodeSlashCommand(const QString &id, const QString &text)
{
    return m_commands->runNodeSlashCommand(id, text);
}

// --- Edit right, undo, clipboard and shortcuts ----------------------------------------------

bool BrainstormCanvas::canEdit() const
{
    return m_stores.canEdit();
}

void BrainstormCanvas::showCanvasMessage(const QString &text)
{
    ui::setPlainText(m_message, text);
    m_message->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:8px")
                                 .arg(ui::onAccentColor(m_theme).name(QColor::HexRgb),
                                     m_colors.accent.name(QColor::HexRgb)));
    m_message->show();
    layoutOverlays();
    m_messageTimer->start();
}

QString BrainstormCanvas::canvasMessage() const
{
    return m_message->isVisible() ? m_message->text() : QString();
}

// --- Multi-selection frame and node style toolbar ----------------------------------------------

void BrainstormCanvas::replaceNodesInState(const QList<model::BrainstormNode> &nodes)
{
    // Every frame of a drag: only the replaced nodes' entries and views change, without a
    // rebuild of the others; a rebuild in between keeps them through the shown nodes.
    m_shown.replace(nodes);
    const auto &index = m_shown.index();
    for (const auto &n : nodes) {
        if (!index.contains(n.id))
            continue; // gone from the shown list
        if (NodeItem *item = nodeItem(n.id)) {
            const auto &was = item->inputs().node;
            if (was.width == n.width && was.height == n.height && was.rotation == n.rotation) {
                // A move: the view goes along with its cached picture instead of being drawn
                // again; it takes the node when the drag ends.
                item->setPos(n.x - kNodeMargin, n.y - kNodeMargin);
            } else {
                NodeViewInputs in = item->inputs();
                in.node = n;
                in.followsRemoteDraft = true;
                item->setInputs(in);
            }
        }
    }
    m_panels->nodesReplaced(nodes);
    m_view->viewport()->update();
}

// --- Panels over the canvas -----------------------------------------------------------------

void BrainstormCanvas::setSidebarExpanded(bool expanded)
{
    m_panels->setSidebarExpanded(expanded);
}

} // namespace tav::brainstorm
