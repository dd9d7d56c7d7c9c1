/*
 * Builds the context menu of an event card, carries out the chosen entry and asks before deleting.
 * Each entry holds an id string, which comes back from the menu and is matched in
 * handleEventMenuChoice, so the ids must be the same in both places. Copy, paste and pin go
 * straight to the planner's commands, edit goes to the caller's function, and delete first passes
 * through the confirmation dialog. Menu and dialog callbacks run later, so they hold copies of the
 * event data and guarded pointers to widgets.
 */
#include "week/cards/event_card_menu.h"

#include "model/repositories/stores.h"
#include "ui/buttons/text_link_button.h"
#include "ui/dialogs/blurred_dialog.h"
#include "ui/dialogs/dialog_surface.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/colors.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"
#include "week/logic/week_commands.h"
#include "week/logic/week_planner_state.h"
#include "week/week_icons.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <QtMath>

namespace tav::week {

namespace {

// "Cancel" muted or "Delete" red: a plain word that can be tapped.
class DialogWord : public ui::TapTarget
{
public:
    // An invalid colour asks for the theme's muted text colour, looked up when painting. The label
    // also serves as the object name. Strong focus lets Tab reach the word.
    DialogWord(
        const QString &label, const QColor &color, std::function<void()> onTap, QWidget *parent)
        : TapTarget(std::move(onTap), parent)
        , m_label(label)
        , m_color(color)
    {
        setObjectName(label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(DialogWord::sizeHint());
    }
    QSize sizeHint() const override
    {
        return QSize(
            qCeil(QFontMetricsF(ui::bodyFont(13, 500)).horizontalAdvance(m_label)) + 24, 34);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ui::AppTheme theme = ui::appThemeOf(this);
        // Keyboard focus gets the same fill as the mouse, so a user moving with Tab can see which
        // word is active.
        if (isHovered() || hasFocus()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 6, 6);
            painter.fillPath(path, theme.palette.hover);
        }
        painter.setFont(ui::bodyFont(13, 500));
        painter.setPen(m_color.isValid() ? m_color : theme.palette.textMuted);
        painter.drawText(rect(), Qt::AlignCenter, m_label);
    }

private:
    QString m_label;
    QColor m_color;
};

// Enter on the dialog itself (not on one of its buttons) runs the confirmation.
class EnterConfirms : public QObject
{
public:
    // The parent owns the filter, so it lives as long as the dialog surface it is installed on.
    EnterConfirms(std::function<void()> confirm, QObject *parent)
        : QObject(parent)
        , m_confirm(std::move(confirm))
    { }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Covers both the main Enter key and the one on the keypad. Repeats from a held key
            // are passed on, so keeping Enter down from an earlier action does not confirm a
            // deletion.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                && !key->isAutoRepeat()) {
                m_confirm();
                // Stops the key here, so the surface does not handle it a second time.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_confirm;
};

} // namespace

QString bindingLabel(const ui::ShortcutBindings &bindings, const QString &actionId)
{
    // Looks the action up without inserting it; callers can take an empty label as "no shortcut".
    const auto it = bindings.constFind(actionId);
    return it == bindings.constEnd() ? QString() : ui::shortcutLabel(*it);
}

QList<ui::MenuEntry> eventCardMenuEntries(
    const Event &event, bool clipboardEmpty, bool canEdit, const ui::ShortcutBindings &bindings)
{
    ui::MenuEntry copy {icons::copy, QStringLiteral("Copy"), QStringLiteral("copy")};
    copy.shortcut = bindingLabel(bindings, QStringLiteral("home.copy"));
    ui::MenuEntry paste {icons::clipboardPaste, QStringLiteral("Paste"), QStringLiteral("paste")};
    paste.shortcut = bindingLabel(bindings, QStringLiteral("home.paste"));
    // Pasting changes the plan, so it needs edit rights as well as something on the clipboard.
    paste.enabled = !clipboardEmpty && canEdit;
    ui::MenuEntry pin {event.isPinned ? icons::pinOff : icons::pin,
        event.isPinned ? QStringLiteral("Unpin") : QStringLiteral("Pin (weekly)"),
        QStringLiteral("pin")};
    pin.enabled = canEdit;
    // Unlike paste, pin and delete, this entry is not tied to canEdit.
    ui::MenuEntry edit {icons::pencil, QStringLiteral("Edit"), QStringLiteral("edit")};
    ui::MenuEntry remove {icons::trash, QStringLiteral("Delete"), QStringLiteral("delete")};
    remove.danger = true;
    remove.enabled = canEdit;
    return {copy, paste, ui::menuDivider(), pin, edit, ui::menuDivider(), remove};
}

QMenu *showEventCardMenu(QWidget *context, WeekPlannerState &planner,
    const ui::ShortcutBindings &bindings, const Event &event, const QPoint &globalPos,
    const std::function<void(const Event &)> &openEditor)
{
    // Clipboard and edit rights are read once, when the menu opens; the entries do not follow
    // later changes.
    const QList<ui::MenuEntry> entries = eventCardMenuEntries(
        event, planner.eventClipboard().value().isEmpty(), planner.stores().canEdit(), bindings);
    QPointer<QWidget> guard(context);
    WeekPlannerState *owner = &planner;
    // The event is captured by value, so the choice applies to the card as it was when the menu
    // opened. If the context widget is gone by then, nothing runs. The planner is a plain pointer
    // without such a guard and has to outlive the menu.
    return ui::showEntryMenu(context, globalPos, entries, ui::MenuEntryStyle::eventCard,
        [guard, owner, bindings, event, openEditor](const QString &choice) {
            if (guard)
                handleEventMenuChoice(guard, *owner, bindings, event, choice, openEditor);
        });
}

// A choice that matches no id does nothing.
void handleEventMenuChoice(QWidget *context, WeekPlannerState &planner,
    const ui::ShortcutBindings &bindings, const Event &event, const QString &choice,
    const std::function<void(const Event &)> &openEditor)
{
    WeekCommands &commands = planner.commands();
    if (choice == QLatin1String("copy")) {
        commands.copyEvent(event);
    } else if (choice == QLatin1String("paste")) {
        commands.pasteOnCardDay(event);
    } else if (choice == QLatin1String("pin")) {
        commands.togglePin(event.id);
    } else if (choice == QLatin1String("edit")) {
        if (openEditor)
            openEditor(event);
    } else if (choice == QLatin1String("delete")) {
        // Rights may have changed since the menu was built, so they are tested again before the
        // dialog opens.
        if (!commands.canEdit())
            return;
        WeekCommands *target = &commands;
        const QString id = event.id;
        // The callback keeps just the id and a pointer to the commands, which must still exist
        // when the user confirms. Without a binding for undo the label is empty, and the dialog
        // leaves its undo line out.
        confirmDeleteEvents(context, 1, bindingLabel(bindings, QStringLiteral("home.undo")),
            [target, id] { target->deleteEvents({id}, false); });
    }
}

ui::BlurredDialog *confirmDeleteEvents(QWidget *context, qsizetype count,
    const std::optional<QString> &undoLabel, std::function<void()> onDelete)
{
    // A count of 1 has its own wording; 3 gives "Delete 3 events?".
    const QString title = count == 1 ? QStringLiteral("Delete event?")
                                     : QStringLiteral("Delete %1 events?").arg(count);
    return ui::showBlurredDialog(context, [title, undoLabel, onDelete](ui::BlurredDialog &dialog) {
        auto *surface = new ui::DialogSurface(title, &dialog);
        surface->setObjectName(QStringLiteral("deleteEventsDialog"));
        surface->titleLabel()->setTextFormat(Qt::PlainText);
        surface->setMinimumWidth(360);
        // No label and an empty label are treated alike. Plain text keeps a shortcut containing
        // characters such as "<" from being read as markup.
        if (undoLabel && !undoLabel->isEmpty())
            surface->addText(QStringLiteral("Undo with %1.").arg(*undoLabel))
                ->setTextFormat(Qt::PlainText);
        // The button callbacks can be called after the dialog has been destroyed; the guarded
        // pointer turns null then.
        QPointer<ui::BlurredDialog> presenter(&dialog);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        auto *cancel = new DialogWord(
            QStringLiteral("Cancel"), QColor(),
            [presenter] {
                if (presenter)
                    presenter->close();
            },
            surface);
        // Shared by the "Delete" word and the Enter key. Once the dialog is hidden a further call
        // does nothing, so onDelete does not run again for a second click or key press. onDelete
        // runs before the dialog closes and may be empty.
        const auto confirm = [presenter, onDelete] {
            if (!presenter || !presenter->isVisible())
                return;
            if (onDelete)
                onDelete();
            presenter->close(true);
        };
        auto *remove
            = new DialogWord(QStringLiteral("Delete"), ui::argb(0xFFEF4444), confirm, surface);
        row->addWidget(cancel);
        row->addWidget(remove);
        surface->body()->addLayout(row);
        // Enter deletes, as in the other delete confirmations, unless Tab took the keyboard to
        // a button; Escape cancels.
        surface->setFocusPolicy(Qt::StrongFocus);
        surface->installEventFilter(new EnterConfirms(confirm, surface));
        // The surface takes the focus itself rather than either word, so an Enter pressed right
        // away reaches the filter.
        surface->setFocus();
        return surface;
    });
}

} // namespace tav::week
