#pragma once

// The small views of the task dialog, shared by its sections, the checklists and the comments:
// icon buttons, action chips, section headers, label chips, priority chips, the progress bar and
// the look of the dialog's text inputs.

#include "ui/buttons/tap_target.h"
#include "ui/motion/color_tween.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace tav::boards {

// A 14 px icon in the muted text colour, the accent while hovered; the text is its tooltip.
class DetailIconButton : public ui::TapTarget
{
    Q_OBJECT
public:
    DetailIconButton(char32_t icon, const QString &tooltip, std::function<void()> onTap,
        QWidget *parent = nullptr);
    QColor iconColor() const;
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char32_t m_icon;
};

// A chip of the action bar: icon and label in a bordered box; green while active, the accent
// while hovered.
class DetailActionChip : public ui::TapTarget
{
    Q_OBJECT
public:
    DetailActionChip(char32_t icon, const QString &label, std::function<void()> onTap,
        QWidget *parent = nullptr);
    void set(char32_t icon, const QString &label, bool active);
    const QString &label() const { return m_label; }
    bool isActive() const { return m_active; }
    // The colours the chip moves to: border (also icon and label) and fill.
    QColor foregroundTarget() const;
    QColor fillTarget() const;
    QSize sizeHint() const override;

protected:
    void hoverChanged() override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateTargets(bool animate);
    char32_t m_icon;
    QString m_label;
    bool m_active = false;
    ui::ColorTween m_foreground;
    ui::ColorTween m_fill;
};

// A section's header: icon, label and, with a remove action, a "Remove" button at the far end.
class DetailSectionHeader : public QWidget
{
    Q_OBJECT
public:
    DetailSectionHeader(char32_t icon, const QString &label, QWidget *parent = nullptr);
    // Shows the "Remove" button running the action, or hides it (none).
    void setRemoveAction(std::function<void()> action);
    DetailIconButton *removeButton() const { return m_remove; }
    QSize sizeHint() const override { return {200, 20}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char32_t m_icon;
    QString m_label;
    std::function<void()> m_action;
    DetailIconButton *m_remove;
};

// A label on the task: its name and a remove icon in the label's colour.
class TaskLabelChip : public QWidget
{
    Q_OBJECT
public:
    TaskLabelChip(const QString &name, const QColor &color, std::function<void()> onRemove,
        QWidget *parent = nullptr);
    const QString &name() const { return m_name; }
    QColor color() const { return m_color; }
    // The remove icon's area, for clicks.
    QRect removeRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_name;
    QColor m_color;
    std::function<void()> m_onRemove;
};

// One of the three priority chips: selected, the priority's colour on a 20 % fill.
class PriorityChip : public ui::TapTarget
{
    Q_OBJECT
public:
    PriorityChip(const QString &priority, std::function<void()> onTap, QWidget *parent = nullptr);
    const QString &priority() const { return m_priority; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return {80, 32}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_priority;
    bool m_selected = false;
};

// A 4 px bar filled to a fraction: green when full, the accent otherwise, on the input fill.
class ChecklistProgressBar : public QWidget
{
    Q_OBJECT
public:
    explicit ChecklistProgressBar(QWidget *parent = nullptr);
    void setProgress(int done, int total);
    double fraction() const { return m_total > 0 ? double(m_done) / m_total : 0; }
    QColor fillColor() const;
    QSize sizeHint() const override { return {200, 4}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_done = 0;
    int m_total = 0;
};

// Runs the callback (after the event) when the mouse is pressed anywhere outside the input while
// the watcher lives: the click-away that commits a one-line editor.
class ClickAwayWatcher : public QObject
{
    Q_OBJECT
public:
    ClickAwayWatcher(QWidget *input, std::function<void()> onClickAway);
    ~ClickAwayWatcher() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_input;
    std::function<void()> m_onClickAway;
};

// The look of the dialog's text inputs: dense, the input fill, a 1 px outline in the border
// colour that turns to the accent while focused, at the given corner radius.
void styleDetailInput(QWidget *input, double pixels, int weight, int radius, bool heading = false);

// A plain text label in the body font.
QLabel *detailText(const QString &text, double pixels, const QColor &color, int weight = 400);

} // namespace tav::boards
