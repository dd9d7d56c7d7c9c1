#pragma once

// The cards of one board column: a drop slot above every card and one after the last, the cards
// (painted faces), co-workers' drop markers and the inline "New task" input. It takes hover,
// clicks, the done check, the context menu, Delete over a hovered card and starts card drags;
// the column around it receives drops and tells it where a dragged card is.

#include "boards/cards/task_card_face.h"
#include "boards/logic/board_presence.h"
#include "model/records/task.h"
#include "ui/motion/item_tweens.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

#include <QLineEdit>

namespace tav::ui {
struct MenuEntry;
}

namespace tav::boards {

class BoardScreen;

// The entries of a card's context menu.
QList<ui::MenuEntry> cardMenuEntries();

class CardListView : public QWidget
{
    Q_OBJECT
public:
    CardListView(BoardScreen &screen, const QString &boardId, const QString &columnId,
        QWidget *parent = nullptr);

    const QString &columnId() const { return m_columnId; }
    // The column's cards as shown (by order, equal orders in list order).
    // With unlessEqual, cards equal to those shown change nothing (what else a card shows, its
    // labels' colours and co-workers on it, is known to be as it was).
    void setCards(const QList<model::Task> &cards, bool unlessEqual = false);
    const QList<model::Task> &cards() const { return m_cards; }
    // Where a co-worker's dragged card would land (drawn as their marker above that slot).
    void setPeerDrop(const std::optional<PeerDrop> &drop);
    const std::optional<PeerDrop> &peerDrop() const { return m_peerDrop; }

    // A card dragged over the column (none: the drag left it) at a point of this view; a point
    // outside the cards leaves the hover index as it is.
    void dragOver(const std::optional<model::Task> &dragged, const std::optional<QPointF> &at);
    const std::optional<qsizetype> &hoverIndex() const { return m_hoverIndex; }
    bool isDragOver() const { return m_dragged.has_value(); }
    // The index among the column's cards without the dragged one where it lands now.
    qsizetype landingIndexNow() const;
    void clearDrag();

    // The "New task" input.
    void openNewTaskInput();
    bool isAddingTask() const { return m_input != nullptr; }
    QLineEdit *newTaskInput() const { return m_input; }

    // Where card i is drawn, in this view's coordinates.
    QRectF cardRect(qsizetype i) const;
    std::optional<qsizetype> cardAt(const QPointF &point) const;
    // What card i shows now (its levels included).
    const CardFaceState &faceState(qsizetype i) const { return m_faces[i].state(); }
    const std::optional<QString> &hoveredCardId() const { return m_hoveredId; }
    // The card that holds the keyboard (reached with Tab), marked with an accent ring; none
    // while the list does not have the keyboard.
    std::optional<QString> keyboardCardId() const;
    const std::optional<QString> &draggingCardId() const { return m_draggingId; }

    QSize sizeHint() const override;
    // Every running change of a card's check, done look or a drop slot jumps to its end.
    void finishAnimations();
    // Whether some cards stand as estimates still, laid out in the turns after a frame.
    bool hasEstimatedFaces() const;

signals:
    void contentHeightChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layOut();
    // Lays out, for a few milliseconds, the faces standing as estimates (from the top).
    void layOutPending();
    // Tells co-workers where the card dragged over the column would land, after this frame.
    void relayDraft();
    // Points the card and slot levels at what the column shows now; a card seen for the first
    // time starts at its end.
    void aimLevels();
    void setHovered(const std::optional<qsizetype> &index);
    void setKeyboardCard(const std::optional<qsizetype> &index);
    void startDrag(qsizetype index, const QPointF &grab);
    void showCardMenu(const QString &taskId, const QPoint &globalPos);
    // False when the card could not be stored (the title stays in the input).
    bool submitNewTask();
    void closeNewTaskInput(bool submit);
    TaskCardFace faceFor(qsizetype index, bool hovered, bool feedback) const;
    CardFaceState faceStateFor(
        qsizetype index, bool hovered, bool feedback, const ui::AppTheme &theme) const;
    // The slot whose zone holds the y: from the middle of the card above to the middle of the
    // card below.
    qsizetype slotAt(double y) const;

    BoardScreen &m_screen;
    QString m_boardId;
    QString m_columnId;
    QList<model::Task> m_cards;
    std::optional<PeerDrop> m_peerDrop;
    CardDraftRelay m_draftRelay;
    std::optional<QString> m_hoveredId;
    std::optional<QString> m_keyboardId;
    std::optional<model::Task> m_dragged; // the card dragged over this column
    std::optional<qsizetype> m_hoverIndex;
    std::optional<QString> m_draggingId; // a card of this column being dragged from here
    QPointer<QLineEdit> m_input;
    bool m_inputClosed = false;

    // Layout. The faces of the last layout are kept by task id: a card whose task, look and width
    // are unchanged keeps its laid-out texts when the column is laid out again (a reload rebuilds
    // every column of the board).
    QList<TaskCardFace> m_faces;
    QHash<QString, TaskCardFace> m_facesById;
    QList<QRectF> m_cardRects;
    QList<QRectF> m_slotRects;
    std::optional<QRectF> m_markerRect;
    CardGhost m_ghost;
    QRectF m_inputRect;
    double m_contentHeight = 0;
    bool m_layingOut = false;
    bool m_pendingQueued = false;
    bool m_layingOutPending = false;
    QDeadlineTimer m_pendingBudget;

    // The animated levels: a card's done check shown (by id), its done look (by id), a drop
    // slot opened to the dragged card's size (by slot index).
    ui::ItemTweens m_checkLevels;
    ui::ItemTweens m_doneLevels;
    ui::ItemTweens m_slotLevels;
    QSet<QString> m_levelsKnown;

    // Press, drag and the delayed single click.
    std::optional<QPointF> m_pressAt;
    std::optional<QString> m_pressId;
    QTimer m_clickTimer;
    QString m_clickId;
};

} // namespace tav::boards
