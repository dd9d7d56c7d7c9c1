#pragma once

// Where the canvas looks and how it gets there: the viewport, kept and saved per brainstorm
// (restored on start and on a switch, saved 400 ms after the last rebuild, at once on a switch
// and when the canvas goes); pan and zoom, fit, reset and the animated centring on a point; the
// zoom keys held down, which repeat after 220 ms every 16 ms until released; the size of the
// canvas box. A pan or zoom changes no node view's inputs: the view moves, the layers repaint
// and the save moves on, without a rebuild of the items.

#include "brainstorm/logic/view/viewport.h"
#include "brainstorm/logic/view/viewport_keeper.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QSizeF>

#include <functional>
#include <optional>

class QTimer;
class QVariantAnimation;

namespace tav::model {
class Stores;
}

namespace tav::brainstorm {

class CanvasScene;
class CanvasView;
class ShownNodes;

class CanvasViewportControl : public QObject
{
    Q_OBJECT
public:
    // `lastPointer` is where the pointer was last seen (canvas-box pixels), the focal point of a
    // zoom around the pointer; `applied` runs after every new viewport (what follows the view).
    CanvasViewportControl(model::Stores &stores, CanvasView &view, CanvasScene &scene,
        const ShownNodes &shown, std::function<QPointF()> lastPointer,
        std::function<void()> applied, QObject *parent);

    const Viewport &viewport() const { return m_keeper.viewport(); }
    const ViewportKeeper &keeper() const { return m_keeper; }
    // Stops a running centring, then shows the viewport.
    void setViewport(const Viewport &viewport);
    void setZoom(bool aroundPointer, double zoom);
    void zoomBySteps(double steps, bool aroundPointer = false);
    // Every shown node in view.
    void fitToView();
    void resetView();
    void resetZoom();
    // Pans (animated, 300 ms) so that the canvas point lands right of the left band's middle.
    void centreCanvasPoint(QPointF canvasPoint);

    // The canvas box's size as last laid out; false when it stayed the same.
    QSizeF viewportSize() const { return m_viewportSize; }
    bool setViewportSize(QSizeF size);

    // A zoom key pressed: one step now, then repeated while the key is held.
    void startZoomRepeat(quint32 nativeKey, int direction);
    void stopZoomRepeat();
    // The physical keys pressed and released on the canvas.
    void keyPressed(quint32 nativeKey);
    void keyReleased(quint32 nativeKey, bool autoRepeat);
    // Forgets the keys held down: their releases may never reach the canvas.
    void releaseHeldKeys();

    // Every rebuild moves the viewport save to 400 ms from now.
    void scheduleSave();
    // Shows the brainstorm's stored viewport (the first frame).
    void restore(const QString &brainstormId);
    // Another brainstorm is shown: the previous one's viewport is saved, the next one's shown.
    void switched(const std::optional<QString> &previous, const std::optional<QString> &next);
    // The canvas goes: the last save, and nothing runs any more.
    void dispose();

private:
    void apply(const Viewport &viewport);
    qint64 nowMs() const { return m_clock.elapsed(); }

    CanvasView &m_view;
    CanvasScene &m_scene;
    const ShownNodes &m_shown;
    std::function<QPointF()> m_lastPointer;
    std::function<void()> m_applied;
    ViewportKeeper m_keeper;
    QElapsedTimer m_clock;
    QSizeF m_viewportSize {800, 600};
    QTimer *m_saveTimer = nullptr;
    QTimer *m_zoomDelay = nullptr;
    QTimer *m_zoomTick = nullptr;
    std::optional<quint32> m_heldZoomKey;
    int m_zoomDirection = 0;
    QSet<quint32> m_pressedKeys;
    QVariantAnimation *m_panAnimation = nullptr;
    QPointF m_panFrom, m_panTo;
};

} // namespace tav::brainstorm
