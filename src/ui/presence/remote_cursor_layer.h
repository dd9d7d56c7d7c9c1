#pragma once

#include "base/clock.h"
#include "ui/presence/remote_cursor.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QVariantAnimation;

namespace tav::ui {

// How long a co-worker's pointer stays without news.
inline constexpr qint64 kRemoteCursorLifetimeMicros = 10'000'000;

// The size a pointer is drawn at for the view's zoom: 0.6 to 1.6.
double remoteCursorScale(double zoom);
// Whether a pointer last seen at seenAt is shown at now.
bool isRemoteCursorVisible(DateTime seenAt, DateTime now);

// One pointer of the layer, in the layer's coordinates.
struct RemoteCursorInput
{
    qint64 clientId = 0;
    RemoteCursor::Person person;
    QPointF position; // the arrow's tip
    DateTime seenAt;
};

// One co-worker's pointer on the layer: it glides to a new place over 80 ms, and fades out over
// 200 ms once it is not visible (and then ignores the mouse).
class RemoteCursorEntry : public QObject
{
    Q_OBJECT
public:
    RemoteCursorEntry(const RemoteCursorInput &input, const QColor &neutral, double scale,
        bool visible, QWidget *layer);
    ~RemoteCursorEntry() override;

    void update(const RemoteCursorInput &input, double scale, bool visible);
    // The view beneath moved: the shown place, the place it glides to and the glide itself are
    // carried along at once, so the pointer stays on its point of the document.
    void follow(const std::function<QPointF(QPointF)> &map);
    RemoteCursor *cursor() const { return m_cursor; }
    QPointF position() const { return m_target; }
    bool isShown() const { return m_visible; }
    double opacity() const;
    double scale() const { return m_scale; }
    // The row that shows the name tag under the mouse, in the layer's coordinates (empty when
    // not visible).
    QRect rowInLayer() const;

private:
    void place(QPointF at);

    RemoteCursor *m_cursor = nullptr;
    QGraphicsOpacityEffect *m_effect = nullptr;
    QVariantAnimation *m_move = nullptr;
    QPropertyAnimation *m_fade = nullptr;
    QPointF m_target;
    QPointF m_shownAt;
    double m_scale = 1;
    bool m_visible = true;
};

// Co-workers' pointers over a document view, fed their place in the layer's coordinates. Each
// pointer keeps its entry (by client id) so that it moves rather than being replaced. The layer
// refreshes itself every second while shown, so that a pointer without news fades out after
// 10 seconds. The layer takes no mouse: it follows the mouse over the view beneath (the hover
// source) and shows a pointer's name tag while the mouse is over its row.
class RemoteCursorLayer : public QWidget
{
    Q_OBJECT
public:
    explicit RemoteCursorLayer(const Clock &clock = systemClock(), QWidget *parent = nullptr);

    void setCursors(const QList<RemoteCursorInput> &cursors, double zoom);
    // The view beneath moved (map takes a layer point before the move to the same document
    // point after it): every pointer moves with the view at once, without a glide of its own, and
    // a glide under way keeps its course. Call it before the new places are set.
    void followView(const std::function<QPointF(QPointF)> &map);
    void setNeutralColor(const QColor &neutral);
    // The widget whose mouse moves show the name tags (the parent when none is set).
    void setHoverSource(QWidget *source);
    RemoteCursorEntry *entry(qint64 clientId) const { return m_entries.value(clientId); }
    QList<qint64> clientIds() const;
    // The once-a-second rebuild.
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void hoverAt(const std::optional<QPoint> &point);

    const Clock *m_clock;
    QList<RemoteCursorInput> m_inputs;
    double m_zoom = 1;
    QColor m_neutral = QColor(0x73, 0x73, 0x73);
    QHash<qint64, RemoteCursorEntry *> m_entries;
    QList<qint64> m_stacked; // the client ids in the order their pointers were last stacked
    QPointer<QWidget> m_hoverSource;
    std::optional<QPoint> m_mouse; // in the layer's coordinates
    QTimer m_tick;
};

} // namespace tav::ui
