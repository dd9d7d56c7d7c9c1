/*
 * Shows the library's questions and name prompts with one shared dialog class, set up by a Spec
 * and a confirm callback. Each opening function fills the Spec, captures what the action will need
 * and returns the open dialog at once; the action runs later, when the button or, where allowed,
 * Enter leads to confirm. A callback that returns false keeps the dialog open, which the name
 * prompts use when the text gives no name. The callbacks hold the stores by pointer, so the stores
 * must outlive an open dialog.
 */
#include "brainstorm/library/library_dialogs.h"

#include "brainstorm/library/brainstorm_tree.h"
#include "brainstorm/library/library_operations.h"
#include "brainstorm/library/library_rules.h"
#include "model/repositories/collapsed_folders_notifier.h"
#include "model/repositories/stores.h"
#include "ui/dialogs/dialog_card.h"
#include "ui/text/plain_text.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/colors.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tav::brainstorm {

namespace {

// Written as #AARRGGBB, which Qt style sheets understand; the default format of name() would lose
// the alpha of translucent colours.
QString colorText(const QColor &c)
{
    return c.name(QColor::HexArgb);
}

// The page under an open dialog, dimmed: black at 54 % over the whole window, following its
// size, gone with the dialog.
class DimmedPage : public QWidget
{
public:
    // As a child of the window it goes with the window, and the dialog's destroyed signal removes
    // it when the dialog ends first.
    DimmedPage(QWidget *window, QObject *dialog)
        : QWidget(window)
    {
        setObjectName(QStringLiteral("dimmedPage"));
        // This layer only paints; keeping clicks from the page is the work of the dialog's
        // modality.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(window->rect());
        // A child widget outside a layout does not follow its parent's size, so the window's
        // resize events are watched.
        window->installEventFilter(this);
        connect(dialog, &QObject::destroyed, this, &QObject::deleteLater);
        show();
        raise();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        // The event is passed on rather than consumed, so the window still handles its own resize.
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The alpha comes to 138: 255 * 0.54 is 137.7, rounded.
        painter.fillRect(rect(), QColor(0, 0, 0, qRound(255 * 0.54)));
    }
};

} // namespace

// Without a context the dialog has no parent and no dimmed page. The callback must not be empty,
// since confirm calls it unchecked.
LibraryDialog::LibraryDialog(
    QWidget *context, Spec spec, std::function<bool(const QString &)> onConfirm)
    : QDialog(context ? context->window() : nullptr)
    , m_onConfirm(std::move(onConfirm))
{
    // Accepting or rejecting also deletes the dialog, so pointers to it or to its field and
    // buttons are good only while it is open.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setWindowTitle(spec.title);
    // Drawn as the other dialogs of the application: a rounded card of the dialog colour over
    // the dimmed page, without the window system's frame.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // Lets the page show through outside the rounded corners; paintEvent draws the card itself.
    setAttribute(Qt::WA_TranslucentBackground);
    if (context && context->window())
        new DimmedPage(context->window(), this);
    const ui::AppTheme theme = ui::appThemeOf(context);
    const QColor accent = ui::effectiveAccentColor(theme);
    // The ids in these rules match the object names set below. The rule for the danger button wins
    // over the plain button colour because an id selector is more specific.
    setStyleSheet(QStringLiteral(
        "QDialog { background: transparent; }"
        "QLabel#title { color: %1; }"
        "QLabel#message { color: %2; }"
        "QLineEdit { background: transparent; color: %1; border: none;"
        "  border-bottom: 1px solid %3; border-radius: 0; padding: 4px 0; }"
        "QLineEdit:focus { border-bottom: 2px solid %4; }"
        "QPushButton { background: transparent; border: none; padding: 6px 12px; color: %4; }"
        "QPushButton:hover { background: %5; border-radius: 6px; }"
        "QPushButton#danger { color: #FFEF4444; }")
                      .arg(colorText(theme.palette.text), colorText(theme.palette.textSecondary),
                          colorText(theme.palette.borderStrong), colorText(accent),
                          colorText(theme.palette.hover)));
    setMinimumWidth(360);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 16);
    layout->setSpacing(14);
    QLabel *title = ui::plainLabel(spec.title, this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(ui::bodyFont(15, 700));
    layout->addWidget(title);
    if (!spec.message.isEmpty()) {
        QLabel *message = ui::plainLabel(spec.message, this);
        message->setObjectName(QStringLiteral("message"));
        message->setFont(ui::bodyFont(13));
        message->setWordWrap(true);
        layout->addWidget(message);
    }
    if (spec.hasField) {
        m_field = new QLineEdit(spec.initialText, this);
        m_field->setPlaceholderText(spec.placeholder);
        m_field->setFont(ui::bodyFont(14));
        layout->addWidget(m_field);
        // With enterConfirms off, Enter in the field does nothing and only the button confirms.
        if (spec.enterConfirms)
            connect(m_field, &QLineEdit::returnPressed, this, &LibraryDialog::confirm);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_confirm = new QPushButton(spec.confirmLabel, this);
    if (spec.danger)
        m_confirm->setObjectName(QStringLiteral("danger"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the field
    // would then click one of them: a second confirm beside returnPressed, or one that
    // enterConfirms was meant to prevent.
    for (QPushButton *b : {m_cancel, m_confirm}) {
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setFont(ui::bodyFont(13, 500));
        b->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &LibraryDialog::confirm);
    if (m_field)
        m_field->setFocus();
}

void LibraryDialog::paintEvent(QPaintEvent *)
{
    ui::paintDialogCard(*this);
}

void LibraryDialog::confirm()
{
    // A dialog without a field passes an empty text. When the callback refuses, the typed text
    // stays for correction.
    if (m_onConfirm(m_field ? m_field->text() : QString()))
        accept();
}

namespace {

LibraryDialog *show(LibraryDialog *dialog)
{
    // Unlike exec(), open() returns at once, so the caller goes on while the dialog waits.
    dialog->open();
    // Asked for again now that the dialog is shown and can take the keyboard focus.
    if (dialog->field())
        dialog->field()->setFocus();
    return dialog;
}

} // namespace

LibraryDialog *openNewBrainstormDialog(QWidget *context, model::Stores &stores,
    const std::optional<QString> &targetFolderId, const QString &initialName)
{
    LibraryDialog::Spec spec {QStringLiteral("New brainstorm"), QStringLiteral("Create")};
    spec.hasField = true;
    spec.placeholder = QStringLiteral("Brainstorm name");
    spec.initialText = initialName;
    model::Stores *s = &stores;
    return show(new LibraryDialog(context, spec, [s, targetFolderId](const QString &text) {
        // No name from the text means nothing is created and the dialog stays.
        const std::optional<QString> name = brainstormDialogName(text);
        if (!name)
            return false;
        createBrainstormFromDialog(
            *s, model::CollapsedFoldersNotifier::of(*s), *name, targetFolderId);
        return true;
    }));
}

// Serves two cases: with a folder it renames that one and parentFolderId plays no part; without
// one it creates a folder under parentFolderId.
LibraryDialog *openFolderDialog(BrainstormTree &tree, const std::optional<model::Folder> &folder,
    const std::optional<QString> &parentFolderId)
{
    LibraryDialog::Spec spec {
        folder ? QStringLiteral("Rename folder") : QStringLiteral("New folder"),
        QStringLiteral("Save")};
    spec.hasField = true;
    spec.placeholder = QStringLiteral("Folder name");
    spec.initialText = folder ? folder->name : QString();
    model::Stores *s = &tree.stores();
    // Only the id is kept for the callback, as the new name comes from the field; an empty id here
    // is also what marks the creating case.
    const std::optional<QString> renamed
        = folder ? std::optional<QString>(folder->id) : std::nullopt;
    return show(new LibraryDialog(&tree, spec, [s, renamed, parentFolderId](const QString &text) {
        const std::optional<QString> name = folderDialogName(text);
        if (!name)
            return false;
        if (renamed)
            s->folders().renameFolder(*renamed, *name);
        else
            createFolderFromDialog(
                *s, model::CollapsedFoldersNotifier::of(*s), *name, parentFolderId);
        return true;
    }));
}

LibraryDialog *confirmDeleteFolder(BrainstormTree &tree, const model::Folder &folder)
{
    LibraryDialog::Spec spec {QStringLiteral("Delete folder?"), QStringLiteral("Delete")};
    spec.message = QStringLiteral("\u201C") + folder.name
        + QStringLiteral("\u201D will be permanently deleted, including all subfolders "
                         "and brainstorms.");
    spec.danger = true;
    model::Stores *s = &tree.stores();
    // Copied, because the callback runs after this function has returned and the caller's folder
    // may be gone by then.
    const QString id = folder.id;
    // There is no field, so the text is ignored, and confirming closes the dialog in every case.
    return show(new LibraryDialog(&tree, spec, [s, id](const QString &) {
        deleteFolderTree(*s, id);
        return true;
    }));
}

LibraryDialog *openRenameBrainstormDialog(BrainstormTree &tree, const model::Brainstorm &brainstorm)
{
    LibraryDialog::Spec spec {QStringLiteral("Rename"), QStringLiteral("Save")};
    spec.hasField = true;
    spec.initialText = brainstorm.name;
    spec.enterConfirms = false;
    model::Stores *s = &tree.stores();
    return show(new LibraryDialog(&tree, spec, [s, brainstorm](const QString &text) {
        const std::optional<QString> name = brainstormDialogName(text);
        // Nothing is written to the stores until the text has given a name.
        if (!name)
            return false;
        updateBrainstorm(*s, brainstorm.copyBrainstorm({.name = *name}));
        return true;
    }));
}

LibraryDialog *confirmDeleteBrainstorm(BrainstormTree &tree, const model::Brainstorm &brainstorm,
    const QList<model::Brainstorm> &listAtMenu)
{
    LibraryDialog::Spec spec {QStringLiteral("Delete?"), QStringLiteral("Delete")};
    spec.message = QStringLiteral("All nodes will be deleted.");
    spec.danger = true;
    model::Stores *s = &tree.stores();
    // Read when the dialog opens, not when it is confirmed, so it belongs to the same moment as
    // the list from the menu. Both are copied into the callback for choosing the next selection.
    const bool wasSelected = s->selectedBrainstormId().value() == brainstorm.id;
    const QString id = brainstorm.id;
    return show(new LibraryDialog(&tree, spec, [s, id, wasSelected, listAtMenu](const QString &) {
        deleteBrainstormAndReselect(*s, id, wasSelected, listAtMenu);
        return true;
    }));
}

} // namespace tav::brainstorm
