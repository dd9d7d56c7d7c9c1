#pragma once

// The categories of the event editor: a wrap of chips, one per category (a colour swatch, the
// name, a cross while hovered), the chosen one tinted in its colour; below them a field for a
// new category's name, its colour and the add button. Changes are stored at once.

#include "model/records/event.h"
#include "ui/buttons/tap_target.h"

#include <QList>
#include <QWidget>

#include <functional>

class QLineEdit;

namespace tav::ui {
class ColorSwatchButton;
}

namespace tav::week {

using model::EventCategory;

class EventEditorState;
class WeekPlannerState;

class CategoryChip : public ui::TapTarget
{
    Q_OBJECT
public:
    CategoryChip(const EventCategory &category, bool chosen, bool editable,
        std::function<void()> onChoose, std::function<void(qint64)> onRecolor,
        std::function<void()> onDelete, QWidget *parent = nullptr);

    const EventCategory &category() const { return m_category; }
    bool isChosen() const { return m_chosen; }
    QRectF crossRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    EventCategory m_category;
    bool m_chosen;
    bool m_editable;
    std::function<void()> m_onDelete;
    ui::ColorSwatchButton *m_swatch;
};

class CategorySection : public QWidget
{
    Q_OBJECT
public:
    CategorySection(WeekPlannerState &planner, EventEditorState &state,
        std::function<void()> onStateChanged, QWidget *parent = nullptr);

    QList<CategoryChip *> chips() const { return m_chips; }
    QLineEdit *nameField() const { return m_name; }
    ui::ColorSwatchButton *newColorButton() const { return m_newColor; }
    QWidget *addButton() const { return m_add; }

    // The editor's actions on categories.
    void addCategory();
    void recolorCategory(const EventCategory &category, qint64 colorIndex);
    void deleteCategory(const QString &id);
    void rebuild();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Places the chips in rows at the width; the height used.
    int placeChips(int width, bool apply) const;

    WeekPlannerState &m_planner;
    EventEditorState &m_state;
    std::function<void()> m_onStateChanged;
    QList<CategoryChip *> m_chips;
    QLineEdit *m_name;
    ui::ColorSwatchButton *m_newColor;
    QWidget *m_add;
};

} // namespace tav::week
