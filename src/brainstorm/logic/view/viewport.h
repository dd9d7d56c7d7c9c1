#pragma once

// The canvas viewport: how canvas units map to the pixels of the canvas box, the zoom rules,
// fit to view, and the stored form of a brainstorm's viewport. Plain values, no window.

#include "model/records/brainstorm_node.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace tav::store {
class Value;
}

namespace tav::brainstorm {

inline constexpr double kMinZoom = 0.04;
inline constexpr double kMaxZoom = 4.0;
inline constexpr double kMaxFitZoom = 2.0;
// The band at the left edge of the canvas box that the zoom centre and centring leave out.
inline constexpr double kLeftBand = 80.0;
// One zoom step of the toolbar and the keys: 1.15 to the power 10 × 0.1.
inline constexpr double kZoomStep = 0.1;
// The held-key zoom: one step at once, then this factor per tick.
inline constexpr double kZoomRepeatFactor = 0.018;
inline constexpr int kZoomRepeatDelayMs = 220;
inline constexpr int kZoomRepeatTickMs = 16;
inline constexpr int kViewportSaveDelayMs = 400;

// A canvas point p is shown at pan + p × zoom; a screen point s lies at (s − pan) / zoom.
struct Viewport
{
    QPointF pan {0.0, 0.0};
    double zoom = 1.0;

    QPointF toScreen(QPointF canvas) const { return canvas * zoom + pan; }
    QPointF toCanvas(QPointF screen) const { return (screen - pan) / zoom; }
    QRectF toScreen(const QRectF &canvas) const
    {
        return {toScreen(canvas.topLeft()), canvas.size() * zoom};
    }
    // The canvas rectangle that a box of the given size shows.
    QRectF visibleCanvasRect(QSizeF box) const { return {toCanvas({0, 0}), box / zoom}; }

    friend bool operator==(const Viewport &, const Viewport &) = default;
};

// The key of a brainstorm's stored viewport in "ui_state".
QString viewportKey(const QString &brainstormId);
// [pan x, pan y, zoom] as stored.
store::Value encodeViewport(const Viewport &viewport);
// A stored value read back: a list of exactly three numbers whose pan is finite and whose zoom
// is finite and above zero; anything else (missing, other kinds, other lengths, NaN, a zoom of
// 0 or below) is the default view. A valid zoom is taken as stored, without limits.
Viewport decodeViewport(const store::Value &value);

double clampZoom(double zoom);
// The middle of the part of a box of this size right of the left band.
QPointF zoomCentre(QSizeF box);
// The viewport after zooming to the given zoom (clamped to 0.04 … 4) with the screen point
// focal kept in place.
Viewport zoomedAround(const Viewport &viewport, QPointF focal, double zoom);
// The zoom after the given number of steps (0.1 is one step in: × 1.15).
double zoomAfterSteps(double zoom, double steps);
// The focal point of a zoom change: the pointer when asked for and inside the box (or when the
// box has no size yet), else the zoom centre.
QPointF zoomFocal(bool aroundPointer, QPointF pointer, std::optional<QSizeF> box);
// Fit to view: the nodes' bounds fill a fixed 800 × 600 area with their top-left corner at
// (130, 50); none for no nodes.
std::optional<Viewport> fitToView(const QList<model::BrainstormNode> &nodes);
// The pan that brings a canvas point to the zoom centre of the box at the given zoom.
QPointF panCentring(QPointF canvasPoint, QSizeF box, double zoom);
// The eased value of the pan animation, cubic (0, 0, 0.58, 1), for a time fraction in [0, 1].
double easeOut(double t);
// A cubic Bézier timing curve from (0, 0) to (1, 1) with the control points (x1, y1), (x2, y2)
// at the time fraction t.
double cubicTiming(double x1, double y1, double x2, double y2, double t);

} // namespace tav::brainstorm
