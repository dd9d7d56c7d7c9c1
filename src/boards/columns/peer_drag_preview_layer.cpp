/*
 * Keeps the latest list of previews and paints one task card face for each. setPreviews brings in
 * the list with the scroll offset and asks for a repaint when either differs. paintEvent then
 * builds each face anew from the preview's task, the tags in m_stores and the current theme.
 * m_stores is held by reference, so the stores must outlive the layer.
 */
#include "boards/columns/peer_drag_preview_layer.h"

#include "boards/cards/label_colors.h"
#include "boards/cards/task_card_face.h"
#include "boards/logic/card_face_rules.h"
#include "model/repositories/stores.h"
#include "ui/theme/view_context.h"

#include <QPainter>

#include <cmath>

namespace tav::boards {

PeerDragPreviewLayer::PeerDragPreviewLayer(model::Stores &stores, QWidget *parent)
    : QWidget(parent)
    , m_stores(stores)
{
    setObjectName(QStringLiteral("peerDragPreviews"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
}

void PeerDragPreviewLayer::setPreviews(const QList<PeerDragPreview> &previews, double scrollOffset)
{
    if (previews == m_previews && scrollOffset == m_scroll)
        return;
    m_previews = previews;
    m_scroll = scrollOffset;
    update();
}

QPointF PeerDragPreviewLayer::cardOrigin(qsizetype i) const
{
    const QPointF pointer = m_previews[i].pointer;
    // Only x follows the scroll: a pointer at (500, 200) with a scroll of 120 gives 500 - 120 + 14
    // = 394 and 200 + 10 = 210.
    return QPointF(pointer.x() - m_scroll + 14, pointer.y() + 10);
}

void PeerDragPreviewLayer::paintEvent(QPaintEvent *)
{
    if (m_previews.isEmpty())
        return;
    const ui::AppTheme theme = ui::appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (qsizetype i = 0; i < m_previews.size(); ++i) {
        const PeerDragPreview &preview = m_previews[i];
        CardFaceState state;
        for (const model::Tag &label : cardLabels(preview.task, m_stores.tags().value()))
            state.labelColors.append(labelColor(theme, label));
        state.isFeedback = true;
        const bool done = preview.task.completedAt.has_value();
        state.checkReveal = done ? 1 : 0;
        state.doneLevel = done ? 1 : 0;
        state.presenceBorder = preview.color;
        const TaskCardFace face(preview.task, state, kWidth);
        const QPointF origin = cardOrigin(i);
        painter.save();
        painter.setOpacity(kOpacity);
        // Tilts the card about its centre: move there, rotate, then step back by half a card so
        // the face paints from (0, 0). rotate() takes degrees, hence the conversion from radians.
        painter.translate(origin + QPointF(face.width() / 2, face.height() / 2));
        painter.rotate(cardface::kDragTilt * 180 / M_PI);
        painter.translate(-face.width() / 2, -face.height() / 2);
        face.paint(painter, QPointF(0, 0), theme, preview.color);
        painter.restore();
    }
}

} // namespace tav::boards
