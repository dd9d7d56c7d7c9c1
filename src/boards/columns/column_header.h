#pragma once

// The top row of a board column: the grip that drags the column, the name (renamed in place on a
// double click), the card count or the add-task button, and the column menu (done list, delete).

#include "model/records/board.h"

#include <QPointer>
#include <QWidget>

#include <functional>

#include <QLineEdit>

namespace tav::ui {
struct AppTheme;
struct MenuEntry;
class TapTarget;
} // namespace tav::ui

namespace tav::boards {

namespace detail {
class HeaderButton;
}

class BoardScreen;

// The entries of a column's menu: the done list's switch, then Delete.
QList<ui::MenuEntry> columnMenuEntries(bool done, const ui::AppTheme &theme);

class ColumnHeader : public QWidget
{
    Q_OBJECT
public:
    ColumnHeader(BoardScreen &screen, const QString &boardId, QWidget *parent = nullptr);

    void setColumn(const model::BoardColumn &column, qsizetype cardCount);
    const model::BoardColumn &column() const { return m_column; }
    // The column's add-task action and the strip's column-drag callbacks.
    std::function<void()> onAddTask;
    std::function<void(const QString &columnId)> onDragStarted;
    std::function<void()> onDragEnded;

    bool isDoneColumn() const;
    void startColumnRename();
    void commitColumnRename();
    QLineEdit *renameField() const { return m_rename; }
    void showColumnMenu(const QPoint &globalPos);
    void onColumnMenuResult(const QString &value);
    void confirmDeleteColumn();
    // The picture that follows the pointer while the column is dragged.
    QPixmap columnDragPreview() const;

    QSize sizeHint() const override;
    QRectF gripRect() const;
    QRectF addRect() const;
    QRectF menuRect() const;
    // The add-task and menu buttons: present for Tab and the pointer at fixed places, drawn
    // (and answering the pointer) only while shown.
    ui::TapTarget *addButton() const;
    ui::TapTarget *menuButton() const;
    bool addButtonShown() const;
    bool menuButtonShown() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startDrag();
    // Whether the pointer is over the header or one of its buttons has the keyboard.
    bool revealed() const;
    void refreshButtons();

    BoardScreen &m_screen;
    QString m_boardId;
    model::BoardColumn m_column;
    qsizetype m_count = 0;
    bool m_hovered = false;
    bool m_dragging = false;
    std::optional<QPointF> m_pressAt;
    QPointer<QLineEdit> m_rename;
    detail::HeaderButton *m_add;
    detail::HeaderButton *m_menu;
};

} // namespace tav::boards
