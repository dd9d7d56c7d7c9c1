#pragma once

// One column of the board strip: its header, its cards in a vertical scroll area, and the drop
// target for cards dragged from any column of the board and for dragged columns.

#include "model/records/board.h"
#include "model/records/task.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace tav::boards {

class BoardScreen;
class CardListView;
class ColumnHeader;

class BoardColumnView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 284;

    BoardColumnView(BoardScreen &screen, const QString &boardId, QWidget *parent = nullptr);

    // The column and its cards; with onlyCards (nothing but tasks changed since the last call)
    // unchanged cards keep their layout.
    void setColumn(
        const model::BoardColumn &column, const QList<model::Task> &cards, bool onlyCards = false);
    const model::BoardColumn &column() const { return m_column; }
    ColumnHeader *header() const { return m_header; }
    CardListView *cardList() const { return m_list; }
    QScrollArea *scrollArea() const { return m_scroll; }
    void setMaximumColumnHeight(int height);
    // Whether a dragged card is over the column (its frame is then drawn in the accent colour).
    bool isCardDragOver() const;

    // Column drags of the strip: whether this column takes the dragged one, and what a drop does.
    std::function<bool(const QString &columnId)> acceptsColumn;
    std::function<void(const QString &columnId)> columnHovered;
    std::function<void()> columnLeft;
    std::function<void(const QString &columnId)> columnDropped;

    // The drop of a dragged card: it lands at the hover index (the end when there is none).
    void dropTaskOnColumn(const QString &taskId);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void updateHeight();

    BoardScreen &m_screen;
    QString m_boardId;
    model::BoardColumn m_column;
    ColumnHeader *m_header;
    QScrollArea *m_scroll;
    CardListView *m_list;
    int m_maxHeight = 100000;
    // The glow under a dragged card, kept while the size and colour stay.
    static constexpr int kGlowMargin = 32;
    QImage m_glow;
    QSize m_glowSize;
    QColor m_glowColor;
    bool m_columnOver = false;
};

} // namespace tav::boards
