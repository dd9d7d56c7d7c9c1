#pragma once

// The scrolling body of a day column: the deadline chips of the day's tasks, a divider, and the
// day's event cards with a slot before each card and one at the end, where the drop preview
// opens while cards are dragged over the column. Cards are painted here, not widgets, so that a
// week of hundreds of events switches within a frame; the body does their hit testing, hover,
// clicks, menu and drag start.

#include "model/records/event.h"
#include "model/records/task.h"
#include "week/cards/event_card_painter.h"
#include "week/columns/deadline_chip.h"

#include "ui/motion/item_tweens.h"

#include <QDate>
#include <QHash>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class QDrag;

namespace tav::week {

class WeekPlannerState;

class DayColumnBody : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kPadding = 8;
    static constexpr const char *kEndSlot = "__end__";

    struct Actions
    {
        std::function<void(const Event &)> openEvent; // double click on a card
        std::function<void()> addEvent; // double click on the empty body
        std::function<void(const Event &, const QPoint &)> openMenu; // right click, global point
        std::function<void()> pressed; // any press: the page takes the keyboard
    };

    DayColumnBody(WeekPlannerState &planner, Actions actions, QWidget *parent = nullptr);

    void setDay(const QDate &day) { m_day = day; }
    QDate day() const { return m_day; }
    // The day's events in display order, its due tasks, the category colours and today.
    void setContent(const QList<Event> &events, const QList<model::Task> &tasksDue,
        const QHash<QString, qint64> &categoryColors, const QDate &today);
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }
    // The hint an empty column shows while the pointer is over it.
    void setEmptyHint(bool shown, const QString &text);
    bool showsEmptyHint() const;
    const QString &emptyHintText() const { return m_hintText; }

    // A drag over the column at the pointer's height (this widget's coordinates), with the
    // events it moves; the preview opens where they would land.
    void dragMovedTo(double pointerY, double grabOffsetY, const QList<Event> &moving);
    void dragLeft();
    bool isDragOver() const { return m_dragOver; }
    std::optional<qsizetype> dropIndex() const { return m_dropIndex; }
    // The key of the slot holding the preview ("__end__" for the last), none without a drag.
    std::optional<QString> previewSlot() const;
    // The events dragged over the column now (empty without a drag).
    const QList<Event> &movingEvents() const { return m_moving; }

    const QList<Event> &events() const { return m_events; }
    const QList<model::Task> &tasksDue() const { return m_tasks; }
    // The events shown as cards: the day's less those being dragged.
    QList<Event> visibleEvents() const;
    // Where a card is laid out (empty when it is not shown).
    QRectF cardRect(const QString &id) const;
    QString hoveredCard() const { return m_hoveredCard; }
    int contentHeight() const { return m_contentHeight; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Runs a started drag in place of QDrag::exec (tests); the body deletes the drag after.
    void setDragRunner(std::function<void(QDrag *)> runner) { m_dragRunner = std::move(runner); }
    // Ends running tweens at once (the gallery and tests).
    void finishAnimations();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    struct CardEntry
    {
        Event event;
        CardText text;
        QRectF rect;
    };
    void relayout();
    void updateSlotTargets();
    double previewHeight() const;
    const CardEntry *cardAt(const QPointF &point) const;
    int chipAt(const QPointF &point) const;
    void setHoveredCard(const QString &id);
    void setHoveredChip(int index);
    void startDrag(const CardEntry &card, const QPointF &pressPoint);
    void paintPreview(QPainter &painter, const QRectF &slot) const;
    void paintEmptyHint(QPainter &painter) const;

    WeekPlannerState &m_planner;
    Actions m_actions;
    QDate m_day;
    QDate m_today;
    QList<Event> m_events;
    QList<model::Task> m_tasks;
    QHash<QString, qint64> m_categoryColors;
    bool m_editable = true;
    bool m_hintWanted = false;
    QString m_hintText;

    // Layout.
    QList<CardEntry> m_cards;
    QList<QRectF> m_chipBoxes;
    QList<DeadlineChipText> m_chipTexts;
    std::optional<double> m_dividerY;
    QHash<QString, double> m_slotTop;
    int m_contentHeight = 0;
    QHash<QString, CardText> m_textCache; // by id, for the current width
    double m_textWidth = -1;

    // Drag over the column.
    bool m_dragOver = false;
    std::optional<qsizetype> m_dropIndex;
    QList<Event> m_moving;
    QHash<QString, double> m_slotHeight;
    QHash<QString, double> m_slotFrom;
    QHash<QString, double> m_slotTarget;
    QVariantAnimation m_slotAnimation;

    // Pointer.
    QString m_hoveredCard;
    int m_hoveredChip = -1;
    QString m_pressedCard;
    QPointF m_pressPoint;
    bool m_pressedEmpty = false;
    bool m_dragStarted = false;
    std::function<void(QDrag *)> m_dragRunner;

    // Hover scale of cards and chips ("chip:<n>"), eased over 140 ms.
    ui::ItemTweens m_hover;
};

} // namespace tav::week
