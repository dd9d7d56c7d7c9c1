#pragma once

// The rows of the brainstorm tree. Each keeps only its hover and drag-hover flags; everything
// else comes from the tree's row description and is rebuilt with it.

#include "brainstorm/library/library_rules.h"
#include "ui/motion/color_tween.h"

#include <QMargins>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace tav::ui {
class ItemPresenceBadge;
}

namespace tav::ui {
struct AppTheme;
}

namespace tav::brainstorm {

class BrainstormTree;

// The room a drag card leaves around itself for its shadows: none on a dark palette.
QMargins dragCardShadowRoom(const ui::AppTheme &theme);
// A drag card of the size: the palette's card shadows, then the card painted in its own
// coordinates. The card's top-left corner in the picture comes back in cardOrigin.
QPixmap paintDragCard(const ui::AppTheme &theme, const QSizeF &card, double radius, qreal dpr,
    const std::function<void(QPainter &)> &paintCard, QPoint &cardOrigin);

// The common ground: a tap, a secondary click, a long press that starts a drag while the user
// may edit, and drops of the tree's private drag type.
class LibraryRow : public QWidget
{
    Q_OBJECT
public:
    LibraryRow(BrainstormTree &tree, TreeRow row, QWidget *parent);
    const TreeRow &row() const { return m_row; }
    bool isHovered() const { return m_hovered; }
    bool isDropHovered() const { return m_dropHovered; }
    bool isDragging() const { return m_dragging; }
    // How long a press must last before the row is dragged.
    int longPressMs() const { return m_longPress.interval(); }
    bool longPressRunning() const { return m_longPress.isActive(); }
    // The picture that follows the pointer during a drag of the row, and the pointer's place
    // in it.
    virtual QPixmap dragCard(QPoint &hotSpot) const;

protected:
    virtual std::optional<QString> dragPayload() const { return std::nullopt; }
    virtual void tapped(const QPoint &) { }
    virtual void secondaryClicked(const QPoint &) { }
    virtual bool acceptsDrop(const QString &) const { return false; }
    virtual void dropped(const QString &) { }
    virtual void dropHoverChanged() { update(); }
    void setLongPressMs(int ms) { m_longPress.setInterval(ms); }

    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

    BrainstormTree &m_tree;
    TreeRow m_row;
    QPoint m_pressPos;

private:
    void startDrag();

    QTimer m_longPress;
    bool m_hovered = false;
    bool m_dropHovered = false;
    bool m_pressed = false;
    bool m_dragging = false;
};

class BrainstormFolderRow : public LibraryRow
{
    Q_OBJECT
public:
    BrainstormFolderRow(BrainstormTree &tree, TreeRow row, QWidget *parent);
    QSize sizeHint() const override { return {200, 30}; }
    QRect plusButtonRect() const;
    QPixmap dragCard(QPoint &hotSpot) const override;

protected:
    ui::ColorTween m_background {this, 200};
    bool m_painted = false;

    std::optional<QString> dragPayload() const override;
    void tapped(const QPoint &pos) override;
    void secondaryClicked(const QPoint &globalPos) override;
    bool acceptsDrop(const QString &payload) const override;
    void dropped(const QString &payload) override;
    void paintEvent(QPaintEvent *event) override;
};

class BrainstormRow : public LibraryRow
{
    Q_OBJECT
public:
    BrainstormRow(BrainstormTree &tree, TreeRow row, QWidget *parent);
    QSize sizeHint() const override { return {200, 34}; }
    QRect moreButtonRect() const;
    // Where the presence badge is drawn; empty while there is none or the row is hovered.
    QRect presenceBadgeRect() const;
    // The badge of the co-workers present in the brainstorm (the kit's, naming them on hover).
    ui::ItemPresenceBadge *presenceBadge() const { return m_badge; }
    // Takes the tree's co-workers of the brainstorm and places the badge.
    void refreshPresence();
    QPixmap dragCard(QPoint &hotSpot) const override;

protected:
    ui::ColorTween m_background {this, 150};
    bool m_painted = false;
    ui::ItemPresenceBadge *m_badge = nullptr;

    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    std::optional<QString> dragPayload() const override;
    void tapped(const QPoint &pos) override;
    void secondaryClicked(const QPoint &globalPos) override;
    void paintEvent(QPaintEvent *event) override;
};

class BrainstormDropGap : public LibraryRow
{
    Q_OBJECT
public:
    BrainstormDropGap(BrainstormTree &tree, TreeRow row, QWidget *parent);

protected:
    bool acceptsDrop(const QString &payload) const override;
    void dropped(const QString &payload) override;
    void dropHoverChanged() override;
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantAnimation *m_grow;
};

// The zone under the tree that takes a folder or brainstorm out of every folder.
class FolderDropOutZone : public LibraryRow
{
    Q_OBJECT
public:
    FolderDropOutZone(BrainstormTree &tree, TreeRow row, QWidget *parent);

protected:
    bool acceptsDrop(const QString &) const override { return true; }
    void dropped(const QString &payload) override;
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tav::brainstorm
