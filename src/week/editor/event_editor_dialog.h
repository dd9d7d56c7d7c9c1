#pragma once

// The event editor: the title with the weekly pin, the date and the start time, and the
// categories, with "cancel" and "save event" / "update event". It opens over the window as a
// modal dialog; a click beside it or Escape cancels. The whole visit becomes at most one undo
// step of the week planner. Where the user may not edit the space, saving and the category
// controls are disabled.

#include "model/records/event.h"
#include "ui/buttons/tap_target.h"
#include "week/logic/event_editor_state.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace tav::ui {
class BlurredDialog;
}

namespace tav::week {

class CategorySection;
class WeekPlannerState;

// A button of the editor's footer: "cancel" outlined, the save button filled with the accent.
class EditorButton : public ui::TapTarget
{
    Q_OBJECT
public:
    EditorButton(
        const QString &label, bool primary, std::function<void()> onTap, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    const QString &label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    bool acceptsTaps() const override { return isEnabled(); }
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_label;
    bool m_primary;
};

// A field that opens a picker: an icon and a text (muted when it is the placeholder).
class PickerField : public ui::TapTarget
{
    Q_OBJECT
public:
    PickerField(char32_t icon, std::function<void()> onTap, QWidget *parent = nullptr);
    void setText(const QString &text, bool placeholder);
    const QString &text() const { return m_text; }
    QSize sizeHint() const override { return {200, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char32_t m_icon;
    QString m_text;
    bool m_placeholder = false;
};

// The pin toggle beside the title.
class PinToggle : public ui::TapTarget
{
    Q_OBJECT
public:
    PinToggle(std::function<void()> onTap, QWidget *parent = nullptr);
    void setPinned(bool pinned);
    bool isPinned() const { return m_pinned; }
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_pinned = false;
    double m_progress = 0;
};

class EventEditorDialog : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 520;

    EventEditorDialog(WeekPlannerState &planner, EventEditorState state,
        std::function<void()> close, QWidget *parent = nullptr);

    EventEditorState &state() { return m_state; }
    QLineEdit *titleField() const { return m_title; }
    PinToggle *pinToggle() const { return m_pin; }
    PickerField *dateField() const { return m_date; }
    PickerField *timeField() const { return m_time; }
    CategorySection *categories() const { return m_categories; }
    EditorButton *saveButton() const { return m_save; }
    EditorButton *cancelButton() const { return m_cancel; }

    // Saves and closes; an empty title, a refused or a failed write keep the dialog open.
    bool save();
    // What the pickers give.
    void pickDate(const QDate &day);
    void pickTime(const QTime &time);
    void openDatePicker();
    void openTimePicker();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    WeekPlannerState &m_planner;
    EventEditorState m_state;
    std::function<void()> m_close;
    QLineEdit *m_title;
    PinToggle *m_pin;
    PickerField *m_date;
    PickerField *m_time;
    CategorySection *m_categories;
    EditorButton *m_cancel;
    EditorButton *m_save;
};

// Opens the editor for a new event on the day (its first instant), or for the event. The undo
// step of the visit is decided when the dialog closes, however it closes.
struct EditorTarget
{
    std::optional<QDate> day;
    std::optional<model::Event> event;
};
ui::BlurredDialog *openEventEditor(
    QWidget *context, WeekPlannerState &planner, const EditorTarget &target);

// The editor shown in the dialog, if any.
EventEditorDialog *editorOf(ui::BlurredDialog *dialog);

} // namespace tav::week
