/*
 * Moves the canvas's pan and zoom, by direct calls, held zoom keys or an animated pan, and has
 * them saved after a delay. Each change ends in apply, which gives the same viewport to the
 * keeper, the scene and the view, schedules the save and then reports it. Direct changes go
 * through setViewport, which first stops the pan animation; the animation's own steps call apply
 * themselves.
 */
#include "brainstorm/canvas/canvas_viewport_control.h"

#include "brainstorm/logic/view/shown_nodes.h"
#include "brainstorm/scene/canvas_scene.h"
#include "brainstorm/scene/canvas_view.h"
#include "model/repositories/stores.h"
#include "store/value.h"

#include <QEasingCurve>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace tav::brainstorm {

CanvasViewportControl::CanvasViewportControl(model::Stores &stores, CanvasView &view,
    CanvasScene &scene, const ShownNodes &shown, std::function<QPointF()> lastPointer,
    std::function<void()> applied, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_scene(scene)
    , m_shown(shown)
    , m_lastPointer(std::move(lastPointer))
    , m_applied(std::move(applied))
    , m_keeper(
          [&stores](const QString &key) {
              // While the UI state is closed, reads give an empty value and writes are dropped, so
              // the keeper needs no check of its own.
              return stores.isUiStateOpen() ? stores.uiStateGet(key) : store::Value();
          },
          [&stores](const QString &key, const store::Value &value) {
              if (stores.isUiStateOpen())
                  stores.uiStatePut(key, value);
          })
{
    m_clock.start();

    m_saveTimer = new QTimer(this);
    m_saveTimer->setObjectName(QStringLiteral("viewportSave"));
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setTimerType(Qt::PreciseTimer);
    connect(m_saveTimer, &QTimer::timeout, this, [this] {
        // The keeper decides whether the save is due; if not, it returns the time left and the
        // timer is set again. At least 1 ms keeps a remainder of 0 from firing again at once.
        if (const auto left = m_keeper.poll(nowMs()))
            m_saveTimer->start(int(std::max<qint64>(*left, 1)));
    });

    m_zoomDelay = new QTimer(this);
    m_zoomDelay->setObjectName(QStringLiteral("zoomRepeatDelay"));
    m_zoomDelay->setSingleShot(true);
    m_zoomDelay->setInterval(kZoomRepeatDelayMs);
    m_zoomTick = new QTimer(this);
    m_zoomTick->setObjectName(QStringLiteral("zoomRepeatTick"));
    m_zoomTick->setInterval(kZoomRepeatTickMs);
    connect(m_zoomDelay, &QTimer::timeout, m_zoomTick, qOverload<>(&QTimer::start));
    connect(m_zoomTick, &QTimer::timeout, this, [this] {
        // Each tick multiplies the zoom by the same factor, so the steps grow and shrink with the
        // zoom. A key no longer recorded as pressed ends the repeat.
        if (m_heldZoomKey && m_pressedKeys.contains(*m_heldZoomKey))
            setZoom(true, viewport().zoom * (1 + kZoomRepeatFactor * m_zoomDirection));
        else
            stopZoomRepeat();
    });

    m_panAnimation = new QVariantAnimation(this);
    m_panAnimation->setDuration(300);
    QEasingCurve ease(QEasingCurve::BezierSpline);
    // An ease-out curve: the pan starts fast and settles slowly.
    ease.addCubicBezierSegment({0, 0}, {0.58, 1}, {1, 1});
    m_panAnimation->setEasingCurve(ease);
    m_panAnimation->setStartValue(0.0);
    m_panAnimation->setEndValue(1.0);
    connect(m_panAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const double t = v.toDouble();
        // setViewport would stop this very animation, hence apply. Only the pan is interpolated,
        // with t already eased: from x 100 to 300, t = 0.25 gives 150.
        apply({m_panFrom + (m_panTo - m_panFrom) * t, viewport().zoom});
    });
}

void CanvasViewportControl::apply(const Viewport &viewport)
{
    m_keeper.setViewport(viewport);
    m_scene.setZoom(viewport.zoom);
    m_view.setCanvasViewport(viewport);
    scheduleSave();
    // Comes last, so the callback finds keeper, scene and view in agreement.
    m_applied();
}

void CanvasViewportControl::scheduleSave()
{
    m_keeper.scheduleSave(nowMs());
    // Each change restarts the timer, so during a steady pan it is the keeper's due time, asked
    // for in poll, that counts.
    if (m_keeper.saveDueAt())
        m_saveTimer->start(kViewportSaveDelayMs);
}

void CanvasViewportControl::setViewport(const Viewport &viewport)
{
    m_panAnimation->stop();
    apply(viewport);
}

void CanvasViewportControl::setZoom(bool aroundPointer, double zoom)
{
    const QSizeF box(m_view.viewport()->size());
    // Before layout the view has no area; zoomFocal is told so with none instead of an empty size.
    const std::optional<QSizeF> laidOut = box.isEmpty() ? std::nullopt : std::optional<QSizeF>(box);
    const QPointF focal = zoomFocal(aroundPointer, m_lastPointer(), laidOut);
    setViewport(zoomedAround(viewport(), focal, zoom));
}

void CanvasViewportControl::zoomBySteps(double steps, bool aroundPointer)
{
    setZoom(aroundPointer, zoomAfterSteps(viewport().zoom, steps));
}

void CanvasViewportControl::fitToView()
{
    if (const auto v = brainstorm::fitToView(m_shown.nodes()))
        setViewport(*v);
}

void CanvasViewportControl::resetView()
{
    setViewport({});
}

void CanvasViewportControl::resetZoom()
{
    setViewport({viewport().pan, 1.0});
}

void CanvasViewportControl::centreCanvasPoint(QPointF canvasPoint)
{
    m_panFrom = viewport().pan;
    // Uses the size last given to setViewportSize, so that must be up to date before a point is
    // centred.
    m_panTo = panCentring(canvasPoint, m_viewportSize, viewport().zoom);
    // A pan already running is restarted from where it stands now; start() alone would let it run
    // on.
    m_panAnimation->stop();
    m_panAnimation->start();
}

// Returns whether the size changed, so the caller can skip its follow-up work when it did not.
bool CanvasViewportControl::setViewportSize(QSizeF size)
{
    if (size == m_viewportSize)
        return false;
    m_viewportSize = size;
    return true;
}

// One step at once, then a pause, then steady ticks. The key must also be reported through
// keyPressed, or the first tick ends the repeat.
void CanvasViewportControl::startZoomRepeat(quint32 nativeKey, int direction)
{
    stopZoomRepeat();
    m_heldZoomKey = nativeKey;
    m_zoomDirection = direction;
    zoomBySteps(kZoomStep * direction, true);
    m_zoomDelay->start();
}

void CanvasViewportControl::stopZoomRepeat()
{
    m_zoomDelay->stop();
    m_zoomTick->stop();
    m_heldZoomKey.reset();
}

void CanvasViewportControl::keyPressed(quint32 nativeKey)
{
    m_pressedKeys.insert(nativeKey);
}

void CanvasViewportControl::keyReleased(quint32 nativeKey, bool autoRepeat)
{
    // A held key can produce auto-repeat releases although it is still down; taking them as real
    // would end the zoom early.
    if (autoRepeat)
        return;
    m_pressedKeys.remove(nativeKey);
    if (m_heldZoomKey && nativeKey == *m_heldZoomKey)
        stopZoomRepeat();
}

// For keys whose release may never arrive here, for instance after the keyboard went elsewhere;
// without this a zoom could run on.
void CanvasViewportControl::releaseHeldKeys()
{
    m_pressedKeys.clear();
    stopZoomRepeat();
}

void CanvasViewportControl::restore(const QString &brainstormId)
{
    m_keeper.restore(brainstormId);
    apply(m_keeper.viewport());
}

void CanvasViewportControl::switched(
    const std::optional<QString> &previous, const std::optional<QString> &next)
{
    m_keeper.switched(previous, next);
    apply(m_keeper.viewport());
}

void CanvasViewportControl::dispose()
{
    stopZoomRepeat();
    m_keeper.dispose();
    // Further animation steps would go on calling apply on the disposed keeper, the scene and the
    // view.
    m_panAnimation->stop();
}

} // namespace tav::brainstorm
