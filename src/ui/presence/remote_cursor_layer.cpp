#include "ui/presence/remote_cursor_layer.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tav::ui {

double remoteCursorScale(double zoom)
{
    if (!std::isfinite(zoom))
        return 1;
    return std::clamp(zoom, 0.6, 1.6);
}

bool isRemoteCursorVisible(DateTime seenAt, DateTime now)
{
    return now.microsecondsSinceEpoch() - seenAt.microsecondsSinceEpoch()
        < kRemoteCursorLifetimeMicros;
}

namespace {

// A frame of the glide to a new place.
constexpr int kGlideStepMs = 16;

} // namespace

// --- Entry -------------------------------------------------------------------------------------

RemoteCursorEntry::RemoteCursorEntry(const RemoteCursorInput &input, const QColor &neutral,
    double scale, bool visible, QWidget *layer)
    : QObject(layer)
    , m_target(input.position)
    , m_shownAt(input.position)
    , m_scale(scale)
    , m_visible(visible)
{
    m_cursor = new RemoteCursor(input.person, neutral, layer);
    m_cursor->setScale(scale);
    m_effect = new QGraphicsOpacityEffect(m_cursor);
    m_effect->setOpacity(visible ? 1 : 0);
    // Drawn through the effect only while it fades or is faded: an effect draws its widget
    // apart from the others, twenty pointers in every frame of their glides.
    m_effect->setEnabled(!visible);
    m_cursor->setGraphicsEffect(m_effect);
    m_move = new QVariantAnimation(this);
    m_move->setDuration(80);
    connect(m_move, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &v) { place(v.toPointF()); });
    m_fade = new QPropertyAnimation(m_effect, "opacity", this);
    m_fade->setDuration(200);
    place(input.position);
    m_cursor->show();
}

RemoteCursorEntry::~RemoteCursorEntry()
{
    delete m_cursor;
}

double RemoteCursorEntry::opacity() const
{
    return m_effect->opacity();
}

void RemoteCursorEntry::place(QPointF at)
{
    m_shownAt = at;
    // The content scales about the tip; a scaled widget is drawn at the scaled size, so the
    // cursor is sized by the scale and its parts follow (see RemoteCursor).
    m_cursor->move(at.toPoint());
}

QRect RemoteCursorEntry::rowInLayer() const
{
    if (!m_visible)
        return {};
    return m_cursor->rowRect().translated(m_cursor->pos());
}

void RemoteCursorEntry::follow(const std::function<QPointF(QPointF)> &map)
{
    m_target = map(m_target);
    if (m_move->state() == QAbstractAnimation::Running) {
        // The glide's current value is worked out anew from the moved ends.
        m_move->setStartValue(map(m_move->startValue().toPointF()));
        m_move->setEndValue(m_target);
    } else {
        place(map(m_shownAt));
    }
}

void RemoteCursorEntry::update(const RemoteCursorInput &input, double scale, bool visible)
{
    m_cursor->setPerson(input.person);
    m_scale = scale;
    m_cursor->setScale(scale);
    // A place that differs only by the rounding of a view's mapping is the same place.
    const QPointF d = input.position - m_target;
    if (std::abs(d.x()) > 1e-9 || std::abs(d.y()) > 1e-9) {
        m_target = input.position;
        m_move->stop();
        m_move->setStartValue(m_shownAt);
        m_move->setEndValue(m_target);
        m_move->start();
        // The first frame's step is taken at once: the news shows with the next paint rather
        // than after the animations' next tick.
        m_move->setCurrentTime(kGlideStepMs);
    }
    if (visible == m_visible)
        return;
    m_visible = visible;
    m_fade->stop();
    if (visible) {
        m_effect->setOpacity(1); // at once
        m_effect->setEnabled(false);
    } else {
        m_cursor->setHovered(false);
        m_effect->setEnabled(true);
        m_fade->setStartValue(m_effect->opacity());
        m_fade->setEndValue(0.0);
        m_fade->start();
    }
}

// --- Layer -------------------------------------------------------------------------------------

RemoteCursorLayer::RemoteCursorLayer(const Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_clock(&clock)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &RemoteCursorLayer::refresh);
    setHoverSource(parent);
}

void RemoteCursorLayer::setHoverSource(QWidget *source)
{
    if (m_hoverSource)
        m_hoverSource->removeEventFilter(this);
    m_hoverSource = source;
    if (source) {
        source->setMouseTracking(true);
        source->installEventFilter(this);
    }
}

bool RemoteCursorLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_hoverSource) {
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::HoverMove) {
            const QPointF local = event->type() == QEvent::MouseMove
                ? static_cast<QMouseEvent *>(event)->position()
                : static_cast<QHoverEvent *>(event)->position();
            hoverAt(mapFrom(m_hoverSource, local.toPoint()));
        } else if (event->type() == QEvent::Leave || event->type() == QEvent::HoverLeave) {
            hoverAt(std::nullopt);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RemoteCursorLayer::hoverAt(const std::optional<QPoint> &point)
{
    m_mouse = point;
    for (RemoteCursorEntry *entry : std::as_const(m_entries))
        entry->cursor()->setHovered(point && entry->rowInLayer().contains(*point));
}

QList<qint64> RemoteCursorLayer::clientIds() const
{
    QList<qint64> ids;
    for (const RemoteCursorInput &input : m_inputs)
        ids.append(input.clientId);
    return ids;
}

void RemoteCursorLayer::setNeutralColor(const QColor &neutral)
{
    m_neutral = neutral;
    for (RemoteCursorEntry *entry : std::as_const(m_entries))
        entry->cursor()->setNeutralColor(neutral);
}

void RemoteCursorLayer::followView(const std::function<QPointF(QPointF)> &map)
{
    for (RemoteCursorEntry *entry : std::as_const(m_entries))
        entry->follow(map);
    for (RemoteCursorInput &input : m_inputs)
        input.position = map(input.position);
}

void RemoteCursorLayer::setCursors(const QList<RemoteCursorInput> &cursors, double zoom)
{
    m_inputs = cursors;
    m_zoom = zoom;
    refresh();
}

void RemoteCursorLayer::refresh()
{
    const DateTime now = m_clock->now();
    const double scale = remoteCursorScale(m_zoom);
    QHash<qint64, RemoteCursorEntry *> kept;
    QList<qint64> order;
    order.reserve(m_inputs.size());
    bool created = false;
    for (const RemoteCursorInput &input : std::as_const(m_inputs)) {
        const bool visible = isRemoteCursorVisible(input.seenAt, now);
        RemoteCursorEntry *entry = m_entries.take(input.clientId);
        if (entry) {
            entry->update(input, scale, visible);
        } else {
            entry = new RemoteCursorEntry(input, m_neutral, scale, visible, this);
            created = true;
        }
        order.append(input.clientId);
        kept.insert(input.clientId, entry);
    }
    qDeleteAll(m_entries);
    m_entries = kept;
    // Stacked in peer order, each later one above the earlier ones. Raising a pointer repaints
    // it and what lies beneath, so the stack is made again only when the order changed.
    if (created || order != m_stacked) {
        for (qint64 id : std::as_const(order))
            m_entries.value(id)->cursor()->raise();
        m_stacked = order;
    }
    if (m_mouse)
        hoverAt(m_mouse);
}

void RemoteCursorLayer::showEvent(QShowEvent *event)
{
    m_tick.start();
    QWidget::showEvent(event);
}

void RemoteCursorLayer::hideEvent(QHideEvent *event)
{
    m_tick.stop();
    QWidget::hideEvent(event);
}

} // namespace tav::ui
