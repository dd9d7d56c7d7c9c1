#pragma once

#include "brainstorm/logic/editing/node_drafts.h"
#include "brainstorm/logic/view/viewport.h"
#include "brainstorm/scene/presence_boxes_painter.h"
#include "model/records/enums.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <optional>

class QTimer;

namespace tav::brainstorm {
class BrainstormCanvas;
}
namespace tav::ui {
class OffscreenPeerLayer;
class RemoteCursorLayer;
} // namespace tav::ui

namespace tav::app {

class AppState;

// Co-workers on the brainstorm canvas, and the user's own work reaching them: the pointers and
// the edge indicators over the canvas, the peers' drafts, selections, rectangles and connection
// drags handed to the canvas, and the canvas's reports (selection, pointer, rectangle, connection
// drag, drafts) handed to the live channel. In the personal space, or a team space the server
// does not know yet, nothing of a co-worker shows.
class CanvasPresence : public QObject
{
    Q_OBJECT
public:
    CanvasPresence(AppState &state, brainstorm::BrainstormCanvas &canvas);

    ui::RemoteCursorLayer *cursorLayer() const { return m_cursors; }
    ui::OffscreenPeerLayer *offscreenLayer() const { return m_offscreen; }

signals:
    // The selection and what is done with it, handed to the live channel (once per change).
    void activeItemsReported(
        const QStringList &ids, const std::optional<tav::model::PeerActivity> &activity);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One refresh per turn of the event loop, however many changes came in it.
    void scheduleRefresh();
    void refresh();
    // Co-workers' drafts reach the canvas at most once a frame: each hand-over moves nodes and
    // repaints the canvas, and 20 co-workers dragging send hundreds of drafts a second. They ride
    // on the next paint of the canvas's window (a frame it draws anyway: a pan, a pointer's
    // glide), or get a paint of their own a frame after they came.
    void draftsChanged();
    void handDrafts();
    void watchWindow();
    void placeLayers();
    void reportActiveItems();

    AppState &m_state;
    brainstorm::BrainstormCanvas &m_canvas;
    ui::RemoteCursorLayer *m_cursors = nullptr;
    ui::OffscreenPeerLayer *m_offscreen = nullptr;
    std::optional<brainstorm::Viewport> m_shownViewport;
    bool m_refreshPending = false;
    QHash<QString, brainstorm::NodeDraft> m_drafts;
    QTimer *m_draftFrame = nullptr; // runs for a frame after drafts changed, until handed over
    bool m_draftsWaiting = false; // drafts changed since the last hand-over
    QElapsedTimer m_sinceHandOver;
    QPointer<QWidget> m_window; // whose paints the drafts ride on
    QHash<QString, brainstorm::PeerActivity> m_activity;
    QList<std::pair<QRectF, QColor>> m_marquees;
    QList<std::pair<QColor, QStringList>> m_links; // colour and the preview's fields as text
    std::optional<std::pair<QStringList, std::optional<model::PeerActivity>>> m_reportedItems;
};

} // namespace tav::app
