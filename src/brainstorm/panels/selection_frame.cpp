/*
 * Draws the selection frame and turns left-button gestures on it into begin, move or resize, and
 * end reports. setSelection lays the parts out in local screen pixels, and painting, hit testing
 * and cursors read that one stored geometry. A press asks begin for leave and sets one of two
 * flags; moves report according to the flag, and finishGesture closes the gesture on a release or
 * a lost grab. Emptying the actions silences the reports, as each one is tested before its call.
 */
#include "brainstorm/panels/selection_frame.h"

#include "ui/theme/colors.h"
#include "ui/theme/typography.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

namespace tav::brainstorm {

namespace {

constexpr double kLabelPadX = 6;
constexpr double kLabelPadY = 2;

QFont labelFont()
{
    return ui::bodyFont(10, 600);
}

} // namespace

QColor frameLabelTextColor(const QColor &accent)
{
    return ui::relativeLuminance(accent) > 0.5 ? ui::argb(0xFF111111) : QColor(Qt::white);
}

SelectionFrame::SelectionFrame(Actions actions, QGraphicsItem *parent)
    : QGraphicsObject(parent)
    , m_actions(std::move(actions))
{
    // Keeps outline, label and handles at one size on the screen at every zoom; in return
    // setSelection has to multiply by the zoom itself.
    setFlag(ItemIgnoresTransformations);
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setZValue(kZ);
}

void SelectionFrame::setSelection(const QRectF &bounds, qsizetype count, const Viewport &viewport)
{
    // Local coordinates: screen pixels with the selection's top-left corner at the origin.
    const Viewport local {-bounds.topLeft() * viewport.zoom, viewport.zoom};
    // With bounds at (100, 50) and zoom 2 the local offset is (-200, -100), so the corner lands on
    // 100 * 2 - 200 = 0 and 50 * 2 - 100 = 0.
    const FrameGeometry g = frameGeometry(bounds, local);
    // The place on the canvas is left out of the test: moving the selection leaves the local frame
    // as it was, and setPos below is enough.
    const bool changed = !m_laidOut || g.frame != m_geometry.frame || count != m_count;
    // Must come before m_geometry and m_count change, since boundingRect is computed from both and
    // the scene needs the old area.
    if (changed)
        prepareGeometryChange();
    m_geometry = g;
    m_count = count;
    m_laidOut = true;
    if (pos() != bounds.topLeft())
        setPos(bounds.topLeft());
    if (changed)
        update();
}

void SelectionFrame::setColors(const QColor &accent, const QColor &raised)
{
    if (accent == m_accent && raised == m_raised)
        return;
    m_accent = accent;
    m_raised = raised;
    update();
}

// The box is measured from the text, so it changes with the count; boundingRect and paint both use
// it and so agree.
QRectF SelectionFrame::labelRect() const
{
    const QFontMetricsF fm(labelFont());
    return QRectF(m_geometry.labelTopLeft,
        QSizeF(fm.horizontalAdvance(labelText()) + 2 * kLabelPadX, fm.height() + 2 * kLabelPadY));
}

QRectF SelectionFrame::boundingRect() const
{
    QRectF r = m_geometry.frame.united(labelRect());
    for (const QRectF &h : m_geometry.handles)
        r = r.united(h);
    // The extra 2 px leave room for antialiased edges.
    return r.adjusted(-2, -2, 2, 2);
}

QPainterPath SelectionFrame::shape() const
{
    // The body over its whole box and each handle over its own; the label takes no pointer.
    QPainterPath path;
    // The handles may overlap the body. With the default odd-even rule an overlap would count as
    // outside and become a hole for the pointer.
    path.setFillRule(Qt::WindingFill);
    path.addRect(m_geometry.frame);
    for (const QRectF &h : m_geometry.handles)
        path.addRect(h);
    return path;
}

void SelectionFrame::paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (!m_laidOut)
        return;
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(m_accent, 2));
    p->setBrush(Qt::NoBrush);
    // Inset by half the 2 px pen, so that the outline stays within the frame's box.
    p->drawRoundedRect(m_geometry.frame.adjusted(1, 1, -1, -1), 4, 4);

    const QRectF label = labelRect();
    p->setPen(Qt::NoPen);
    p->setBrush(m_accent);
    p->drawRoundedRect(label, 4, 4);
    p->setFont(labelFont());
    p->setPen(frameLabelTextColor(m_accent));
    p->drawText(label, Qt::AlignCenter, labelText());

    p->setPen(QPen(m_raised, 2));
    p->setBrush(m_accent);
    for (const QRectF &h : m_geometry.handles)
        p->drawRoundedRect(h.adjusted(1, 1, -1, -1), 2, 2);
}

std::optional<FrameCorner> SelectionFrame::handleAt(QPointF local) const
{
    // The index becomes the FrameCorner, so the handles must be stored in the enum's order. Where
    // handles overlap on a small frame, the first one wins.
    for (size_t i = 0; i < m_geometry.handles.size(); ++i)
        if (m_geometry.handles[i].contains(local))
            return FrameCorner(i);
    return std::nullopt;
}

void SelectionFrame::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    if (const auto corner = handleAt(event->pos()))
        setCursor(handleIsBackslashDiagonal(*corner) ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
    else
        unsetCursor();
}

void SelectionFrame::hoverLeaveEvent(QGraphicsSceneHoverEvent *)
{
    unsetCursor();
}

void SelectionFrame::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept(); // the body is opaque to the pointer whether or not an edit starts
    // A further press during a gesture must not call begin a second time.
    if (m_moving || m_resizing)
        return;
    if (handleAt(event->pos())) {
        // begin is asked last, after the other conditions hold: once it returns true, an end is
        // owed.
        if (!m_laidOut || m_geometry.frame.isEmpty() || !m_actions.begin || !m_actions.begin())
            return;
        m_resizing = true;
        // The frame's centre in global coordinates: local coordinates are screen pixels.
        m_centre = event->screenPos() + (m_geometry.frame.center() - event->pos());
        // The centre is fixed at the press. With the frame's centre at local (50, 40), a press at
        // local (100, 80) and screen (600, 400), it is (550, 360). Later factors compare the
        // pointer's distance with this first one.
        m_startDistance = frameStartDistance(event->screenPos(), m_centre);
        return;
    }
    if (!m_actions.begin || !m_actions.begin())
        return;
    m_moving = true;
    m_moveStart = event->screenPos();
}

void SelectionFrame::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    // Measured from the press and not from the last event, so a skipped event loses nothing.
    if (m_moving && m_actions.move)
        m_actions.move(QPointF(event->screenPos()) - m_moveStart);
    else if (m_resizing && m_actions.resize)
        m_actions.resize(frameScaleFactor(event->screenPos(), m_centre, m_startDistance));
}

void SelectionFrame::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        finishGesture();
}

bool SelectionFrame::sceneEvent(QEvent *event)
{
    // A lost grab (the frame hidden, a popup) cancels the gesture like a release.
    if (event->type() == QEvent::UngrabMouse)
        finishGesture();
    return QGraphicsObject::sceneEvent(event);
}

void SelectionFrame::finishGesture()
{
    if (!m_moving && !m_resizing)
        return;
    // The flags fall before end is called. If end hides the frame, the lost grab comes back here
    // and finds nothing left to finish, so end is reported once per gesture.
    m_moving = false;
    m_resizing = false;
    if (m_actions.end)
        m_actions.end();
}

} // namespace tav::brainstorm
