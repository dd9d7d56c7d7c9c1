/*
 * Builds the modal editor for one event and the small date and time pickers that open over it.
 * openEventEditor() makes an editing state, marks the start of a visit in the planner's commands
 * and shows the dialog; the callback for its closing marks the end. Inside, the controls write to
 * the dialog's own copy of the state, and refresh() carries that copy back to the pin, the field
 * texts and the save button. The event itself goes to the commands only in save(), so cancelling
 * just closes the dialog.
 */
#include "week/editor/event_editor_dialog.h"

#include "base/clock.h"
#include "model/records/calendar_time.h"
#include "model/repositories/stores.h"
#include "ui/dialogs/blurred_dialog.h"
#include "ui/dialogs/dialog_surface.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/colors.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"
#include "week/editor/category_section.h"
#include "week/logic/week_commands.h"
#include "week/logic/week_planner_state.h"
#include "week/week_icons.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace tav::week {

namespace {

// The 36 px of a button plus the footer's margins of 20 px above and below it, 76 in all. The
// footer's height and the line drawn in paintEvent() both use it, so they stay aligned.
constexpr int kFooterHeight = 36 + 40;

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // QLabel guesses the format by default; plain text keeps a caption from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ui::bodyFont(12));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ui::appThemeOf(parent).palette.textMuted);
    label->setPalette(palette);
    return label;
}

// A caption with its field 8 px below.
QWidget *labeledField(const QString &text, QWidget *field, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(caption(text, box));
    // The box owns the caption and the field, so a field may be created without a parent, as the
    // dialog's constructor does.
    field->setParent(box);
    column->addWidget(field);
    return box;
}

// A small dialog over the editor with a picker and "Cancel" / "OK".
ui::BlurredDialog *showPicker(QWidget *context, const QString &title,
    const std::function<QWidget *(QWidget *parent)> &makePicker,
    const std::function<void(QWidget *picker)> &onOk)
{
    // The lambda builds the content: makePicker() creates the picker as a child of the surface,
    // and the surface is returned to the dialog. It holds copies of the title and both callbacks,
    // so nothing refers to the caller's arguments after this function returns.
    return ui::showBlurredDialog(context, [title, makePicker, onOk](ui::BlurredDialog &dialog) {
        auto *surface = new ui::DialogSurface(title, &dialog);
        QWidget *picker = makePicker(surface);
        surface->body()->addWidget(picker);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        // The buttons hold the dialog weakly and skip closing when it is already gone.
        QPointer<ui::BlurredDialog> presenter(&dialog);
        auto *cancel = new EditorButton(
            QStringLiteral("Cancel"), false,
            [presenter] {
                if (presenter)
                    presenter->close();
            },
            surface);
        auto *ok = new EditorButton(
            QStringLiteral("OK"), true,
            [presenter, picker, onOk] {
                // The value is taken before closing, because the picker belongs to the surface and
                // must still exist when onOk() reads it.
                onOk(picker);
                if (presenter)
                    presenter->close();
            },
            surface);
        row->addWidget(cancel);
        row->addSpacing(12);
        row->addWidget(ok);
        surface->body()->addLayout(row);
        picker->setFocus();
        return surface;
    });
}

} // namespace

EditorButton::EditorButton(
    const QString &label, bool primary, std::function<void()> onTap, QWidget *parent)
    : TapTarget(std::move(onTap), parent)
    , m_label(label)
    , m_primary(primary)
{
    setCursor(Qt::PointingHandCursor);
    // The layout gives the button exactly its sizeHint(), which depends on the label.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void EditorButton::setLabel(const QString &label)
{
    m_label = label;
    // A new label changes the size hint, so the layout must ask for it again; a repaint alone
    // would draw a longer label in the old width.
    updateGeometry();
    update();
}

QSize EditorButton::sizeHint() const
{
    // The font and weight must match those in paintEvent(), or the label would not fit its box.
    // The 36 px are 18 on each side: a label 60.2 px wide is rounded up to 61 and gives a width of
    // 97.
    const QFontMetricsF metrics(ui::bodyFont(14, m_primary ? 600 : 500));
    return QSize(qCeil(metrics.horizontalAdvance(m_label)) + 36, 36);
}

void EditorButton::changeEvent(QEvent *event)
{
    TapTarget::changeEvent(event);
    // Taps already follow isEnabled() through acceptsTaps(); the cursor and the faded drawing have
    // to be brought in line here.
    if (event->type() == QEvent::EnabledChange) {
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void EditorButton::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.4);
    // Half a pixel inwards on each side, so that the 1 px outline covers whole pixels and is not
    // cut at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    // Set in both branches below, since it colours the label and also, at low opacity, the hover
    // and press tint over the button.
    QColor text;
    if (m_primary) {
        const QColor accent = ui::effectiveAccentColor(theme);
        painter.fillPath(path, accent);
        text = ui::readableTextColor(accent);
    } else {
        painter.setPen(QPen(theme.palette.border, 1));
        painter.drawPath(path);
        text = theme.palette.text;
    }
    if (isEnabled() && (isHovered() || isPressed()))
        painter.fillPath(path, ui::withOpacity(text, isPressed() ? 0.12 : 0.06));
    painter.setFont(ui::bodyFont(14, m_primary ? 600 : 500));
    painter.setPen(text);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_label);
}

PickerField::PickerField(char32_t icon, std::function<void()> onTap, QWidget *parent)
    : TapTarget(std::move(onTap), parent)
    , m_icon(icon)
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(40);
}

void PickerField::setText(const QString &text, bool placeholder)
{
    m_text = text;
    m_placeholder = placeholder;
    update();
}

void PickerField::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.6);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(path, theme.palette.inputFill);
    painter.setPen(QPen(isHovered() ? theme.palette.borderStrong : theme.palette.border, 1));
    painter.drawPath(path);
    ui::drawGlyph(painter, QRectF(12, 0, 16, height()), m_icon, 16, theme.palette.textMuted);
    painter.setFont(ui::bodyFont(14));
    painter.setPen(m_placeholder ? theme.palette.textMuted : theme.palette.text);
    // The icon takes x 12 to 28 and the text starts 10 px after it. Subtracting 50 leaves 12 px
    // free on the right: at a width of 200 the text runs from 38 to 188.
    painter.drawText(QRectF(38, 0, width() - 50, height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
}

PinToggle::PinToggle(std::function<void()> onTap, QWidget *parent)
    : TapTarget(std::move(onTap), parent)
{
    setObjectName(QStringLiteral("pinToggle"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(PinToggle::sizeHint());
    // The flag is already false; the call is needed for the tooltip, which would otherwise stay
    // empty until the first change.
    setPinned(false);
}

void PinToggle::setPinned(bool pinned)
{
    m_pinned = pinned;
    setToolTip(pinned ? QStringLiteral("Pinned – appears every week")
                      : QStringLiteral("Pin (repeat every week)"));
    update();
}

void PinToggle::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    if (m_pinned)
        painter.fillPath(path, theme.palette.highlight);
    painter.setPen(QPen(theme.palette.border, 1));
    painter.drawPath(path);
    ui::drawGlyph(painter, rect(), m_pinned ? icons::pin : icons::pinOff, 16,
        m_pinned ? theme.palette.text : theme.palette.textMuted);
}

// Builds the controls from m_state, connects them, then lets refresh() fill in what they show. The
// close callback may be empty; the cancel button and a successful save() call it.
EventEditorDialog::EventEditorDialog(
    WeekPlannerState &planner, EventEditorState state, std::function<void()> close, QWidget *parent)
    : QWidget(parent)
    , m_planner(planner)
    , m_state(std::move(state))
    , m_close(std::move(close))
{
    setObjectName(QStringLiteral("eventEditor"));
    setFixedWidth(kWidth);
    const ui::AppTheme theme = ui::appThemeOf(parent);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 0);
    column->setSpacing(20);

    m_title = new QLineEdit(m_state.title);
    m_title->setObjectName(QStringLiteral("eventTitleField"));
    m_title->setPlaceholderText(QStringLiteral("Enter title..."));
    m_title->setFont(ui::bodyFont(14));
    m_title->setFixedHeight(40);
    m_title->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                       " border-radius: 8px; padding: 0 14px; }"
                       "QLineEdit:focus { border: 1px solid %4; }")
            .arg(theme.palette.inputFill.name(QColor::HexArgb),
                theme.palette.text.name(QColor::HexArgb),
                theme.palette.border.name(QColor::HexArgb),
                ui::effectiveAccentColor(theme).name(QColor::HexArgb)));
    // Typing updates the state without a refresh(), so the save button does not follow the title.
    // An empty one is caught by canSave() when saving.
    connect(m_title, &QLineEdit::textChanged, this,
        [this](const QString &text) { m_state.title = text; });
    // The toggle does not change itself: a tap flips the state, and refresh() then shows the
    // result through setPinned().
    m_pin = new PinToggle([this] {
        m_state.isPinned = !m_state.isPinned;
        refresh();
    });
    auto *titleRow = new QWidget;
    auto *titleLayout = new QHBoxLayout(titleRow);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(8);
    titleLayout->addWidget(m_title, 1);
    titleLayout->addWidget(m_pin);
    column->addWidget(labeledField(QStringLiteral("// event title"), titleRow, this));

    m_date = new PickerField(icons::calendar, [this] { openDatePicker(); });
    m_date->setObjectName(QStringLiteral("eventDateField"));
    m_time = new PickerField(icons::clock, [this] { openTimePicker(); });
    m_time->setObjectName(QStringLiteral("eventTimeField"));
    auto *when = new QHBoxLayout;
    when->setSpacing(16);
    when->addWidget(labeledField(QStringLiteral("// date"), m_date, this), 1);
    when->addWidget(labeledField(QStringLiteral("// time"), m_time, this), 1);
    column->addLayout(when);

    // The section works on m_state by reference, so a category chosen there is part of what save()
    // writes. Its callback brings the other controls up to date.
    m_categories = new CategorySection(planner, m_state, [this] { refresh(); });
    column->addWidget(labeledField(QStringLiteral("// category"), m_categories, this));

    auto *footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("editorFooter"));
    footer->setFixedHeight(kFooterHeight);
    auto *buttons = new QHBoxLayout(footer);
    buttons->setContentsMargins(0, 20, 0, 20);
    buttons->setSpacing(12);
    buttons->addStretch(1);
    m_cancel = new EditorButton(QStringLiteral("cancel"), false, [this] {
        if (m_close)
            m_close();
    });
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_save = new EditorButton(m_state.saveLabel(), true, [this] { save(); });
    m_save->setObjectName(QStringLiteral("saveButton"));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    column->addWidget(footer);

    // Categories and the user's role can change while the editor is open. These two connections
    // renew the save button's right to be pressed and give an event without a category another
    // chance to get one.
    connect(
        &planner.stores().categories(), &NotifierBase::changed, this, &EventEditorDialog::refresh);
    connect(&planner.stores().currentSpaceRole(), &NotifierBase::changed, this,
        &EventEditorDialog::refresh);
    // Must stay last: refresh() uses the pin, both fields and the save button, whose pointers have
    // no value until they are built above.
    refresh();
}

void EventEditorDialog::refresh()
{
    const bool editable = m_planner.stores().canEdit();
    m_pin->setPinned(m_state.isPinned);
    m_date->setText(m_state.dateText(), false);
    // Without a start time the state's text counts as a placeholder and is drawn muted.
    m_time->setText(m_state.timeText(), !m_state.startTime);
    m_save->setLabel(m_state.saveLabel());
    m_save->setEnabled(editable);
    // A new event takes the first category right after the frame that showed it without one.
    if (!m_state.category && !m_planner.stores().categories().value().isEmpty()) {
        QPointer<EventEditorDialog> guard(this);
        // Several refreshes can queue this before the first one runs. Each run therefore reads the
        // categories anew, and the chips are rebuilt only if chooseFirstCategory() returns true.
        QTimer::singleShot(0, this, [guard] {
            if (!guard)
                return;
            if (guard->m_state.chooseFirstCategory(guard->m_planner.stores().categories().value()))
                guard->m_categories->rebuild();
        });
    }
    update();
}

bool EventEditorDialog::save()
{
    // The right to edit is tested here too, because save() is public and can be called without
    // going through the disabled button.
    if (!m_state.canSave() || !m_planner.stores().canEdit())
        return false;
    WeekCommands &commands = m_planner.commands();
    const bool ok = m_state.isNew()
        ? commands.createEvent(m_state.newEvent())
        : commands.updateEvent(m_state.editedEvent()->id, m_state.edit());
    // A failed write leaves the dialog open with its state intact. Closing may end the life of
    // this object, so only the local result is used afterwards.
    if (ok && m_close)
        m_close();
    return ok;
}

void EventEditorDialog::pickDate(const QDate &day)
{
    // The state comes first, since refresh() reads the field's text back from it; pickTime() works
    // the same way.
    m_state.setDate(day);
    refresh();
}

void EventEditorDialog::pickTime(const QTime &time)
{
    m_state.setTime(time);
    refresh();
}

void EventEditorDialog::openDatePicker()
{
    // The picker is a dialog of its own and holds the editor weakly, so "OK" does nothing to an
    // editor that has gone in the meantime.
    QPointer<EventEditorDialog> guard(this);
    const QDate initial = model::localDay(m_state.startDate);
    const QDate first = m_state.pickerFirstDay();
    const QDate last = m_state.pickerLastDay();
    showPicker(
        this, QStringLiteral("Date"),
        [initial, first, last](QWidget *parent) {
            auto *calendar = new QCalendarWidget(parent);
            calendar->setObjectName(QStringLiteral("datePicker"));
            // The locale first: setting it puts back its own first day of the week (Sunday).
            calendar->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
            calendar->setFirstDayOfWeek(Qt::Monday);
            // The range is set before the day, so the selection is made within the limits that the
            // state allows.
            calendar->setDateRange(first, last);
            calendar->setSelectedDate(initial);
            // The year field of the navigation bar is lower than the toolkit's padded fields.
            calendar->setStyleSheet(QStringLiteral("QAbstractSpinBox { padding: 0 8px; }"));
            return calendar;
        },
        [guard](QWidget *picker) {
            // The cast relies on the lambda above, which creates exactly this type; a different
            // picker widget needs both changed.
            if (guard)
                guard->pickDate(static_cast<QCalendarWidget *>(picker)->selectedDate());
        });
}

void EventEditorDialog::openTimePicker()
{
    QPointer<EventEditorDialog> guard(this);
    // The picker opens at the clock's local hour and minute with the seconds dropped: 14:35:50
    // gives 14:35.
    const DateTime::Fields now = m_planner.clock().now().toLocal().fields();
    const QTime initial(now.hour, now.minute);
    showPicker(
        this, QStringLiteral("Time"),
        [initial](QWidget *parent) {
            auto *edit = new QTimeEdit(initial, parent);
            edit->setObjectName(QStringLiteral("timePicker"));
            edit->setDisplayFormat(QStringLiteral("HH:mm"));
            edit->setFont(ui::bodyFont(16));
            return edit;
        },
        [guard](QWidget *picker) {
            if (guard)
                guard->pickTime(static_cast<QTimeEdit *>(picker)->time());
        });
}

// The footer's line lies at height() - 76, so at y 424 in a dialog 500 px high. The column has no
// bottom margin, which puts the footer's top edge at that same height.
void EventEditorDialog::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    painter.fillPath(path, theme.palette.bar);
    painter.setPen(QPen(theme.palette.border, 1));
    painter.drawPath(path);
    // The line above the footer.
    painter.fillRect(QRectF(0, height() - kFooterHeight, width(), 1), theme.palette.border);
}

ui::BlurredDialog *openEventEditor(
    QWidget *context, WeekPlannerState &planner, const EditorTarget &target)
{
    // An event wins over a day. With neither, the new event starts from the clock's present
    // instant.
    EventEditorState state = target.event
        ? EventEditorState::forEvent(*target.event)
        : EventEditorState::forNewEvent(
            target.day ? model::startOfLocalDay(*target.day) : planner.clock().now());
    // The visit begins before the dialog exists, so that everything done in it falls between this
    // call and endEditorVisit(). The planner must outlive the dialog, as the lambdas keep a plain
    // pointer to it.
    planner.commands().beginEditorVisit();
    WeekPlannerState *owner = &planner;
    ui::BlurredDialog *dialog = ui::showBlurredDialog(
        context,
        [owner, state](ui::BlurredDialog &presenter) {
            QPointer<ui::BlurredDialog> guard(&presenter);
            auto *editor = new EventEditorDialog(
                *owner, state,
                [guard] {
                    if (guard)
                        guard->close();
                },
                &presenter);
            editor->titleField()->setFocus();
            return editor;
        },
        [owner](std::optional<QVariant>) { owner->commands().endEditorVisit(); });
    // The keys go to the title, whatever the dialog gave the focus to when it opened.
    if (EventEditorDialog *editor = editorOf(dialog))
        editor->titleField()->setFocus(Qt::OtherFocusReason);
    return dialog;
}

// Gives null for a null dialog and for one whose content is another kind of widget, so callers
// must test the result.
EventEditorDialog *editorOf(ui::BlurredDialog *dialog)
{
    return dialog ? qobject_cast<EventEditorDialog *>(dialog->content()) : nullptr;
}

} // namespace tav::week
