#include "ui/presence/pointer_follower.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QMouseEvent>

namespace tav::ui {

PointerFollower::PointerFollower(QWidget *surface, OnMove onMove)
    : QObject(surface)
    , m_surface(surface)
    , m_onMove(std::move(onMove))
{
    // Moves over children that take them never reach the surface: the application's filter
    // sees them all.
    qApp->installEventFilter(this);
}

PointerFollower::~PointerFollower()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool PointerFollower::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::DragMove && type != QEvent::Leave)
        return false;
    if (!m_surface || !watched->isWidgetType() || !m_surface->isVisible())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (type == QEvent::Leave) {
        if (widget == m_surface)
            report(std::nullopt);
        return false;
    }
    if (widget != m_surface && !m_surface->isAncestorOf(widget))
        return false;
    if (type == QEvent::MouseMove) {
        auto *move = static_cast<QMouseEvent *>(event);
        if (m_withButtons || move->buttons() == Qt::NoButton)
            report(m_surface->mapFromGlobal(move->globalPosition()));
    } else if (m_withButtons) {
        const QPointF at = static_cast<QDragMoveEvent *>(event)->position();
        report(widget->mapTo(m_surface.data(), at));
    }
    return false;
}

void PointerFollower::report(const std::optional<QPointF> &at)
{
    // A move passes the filter once for every widget it is offered to: one report each.
    if (m_reported == at)
        return;
    m_reported = at;
    m_onMove(at);
}

} // namespace tav::ui
