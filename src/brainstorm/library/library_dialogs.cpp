#include "brainstorm/library/library_dialogs.h"

#include "brainstorm/library/brainstorm_tree.h"
#include "brainstorm/library/collapsed_folders_notifier.h"
#include "brainstorm/library/library_operations.h"
#include "brainstorm/library/library_rules.h"
#include "model/stores.h"
#include "ui/app_theme.h"
#include "ui/colors.h"
#include "ui/plain_text.h"
#include "ui/typography.h"
#include "ui/view_context.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tav::brainstorm {

namespace {

QString colorText(const QColor &c)
{
    return c.name(QColor::HexArgb);
}

} // namespace

LibraryDialog::LibraryDialog(
    QWidget *context, Spec spec, std::function<bool(const QString &)> onConfirm)
    : QDialog(context ? context->window() : nullptr)
    , m_onConfirm(std::move(onConfirm))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setWindowTitle(spec.title);
    const ui::AppTheme theme = ui::appThemeOf(context);
    const QColor accent = ui::effectiveAccentColor(theme);
    setStyleSheet(
        QStringLiteral(
            "QDialog { background: %1; }"
            "QLabel#title { color: %2; }"
            "QLabel#message { color: %3; }"
            "QLineEdit { background: transparent; color: %2; border: none;"
            "  border-bottom: 1px solid %4; border-radius: 0; padding: 4px 0; }"
            "QLineEdit:focus { border-bottom: 2px solid %5; }"
            "QPushButton { background: transparent; border: none; padding: 6px 12px; color: %5; }"
            "QPushButton:hover { background: %6; border-radius: 6px; }"
            "QPushButton#danger { color: #FFEF4444; }")
            .arg(colorText(theme.palette.raised), colorText(theme.palette.text),
                colorText(theme.palette.textSecondary), colorText(theme.palette.borderStrong),
                colorText(accent), colorText(theme.palette.hover)));
    setMinimumWidth(320);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 12);
    layout->setSpacing(16);
    QLabel *title = ui::plainLabel(spec.title, this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(ui::bodyFont(18, 600));
    layout->addWidget(title);
    if (!spec.message.isEmpty()) {
        QLabel *message = ui::plainLabel(spec.message, this);
        message->setObjectName(QStringLiteral("message"));
        message->setFont(ui::bodyFont(12));
        message->setWordWrap(true);
        layout->addWidget(message);
    }
    if (spec.hasField) {
        m_field = new QLineEdit(spec.initialText, this);
        m_field->setPlaceholderText(spec.placeholder);
        m_field->setFont(ui::bodyFont(14));
        layout->addWidget(m_field);
        if (spec.enterConfirms)
            connect(m_field, &QLineEdit::returnPressed, this, &LibraryDialog::confirm);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_confirm = new QPushButton(spec.confirmLabel, this);
    if (spec.danger)
        m_confirm->setObjectName(QStringLiteral("danger"));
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

void LibraryDialog::confirm()
{
    if (m_onConfirm(m_field ? m_field->text() : QString()))
        accept();
}

namespace {

LibraryDialog *show(LibraryDialog *dialog)
{
    dialog->open();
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
        const std::optional<QString> name = brainstormDialogName(text);
        if (!name)
            return false;
        createBrainstormFromDialog(*s, CollapsedFoldersNotifier::of(*s), *name, targetFolderId);
        return true;
    }));
}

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
    const std::optional<QString> renamed
        = folder ? std::optional<QString>(folder->id) : std::nullopt;
    return show(new LibraryDialog(&tree, spec, [s, renamed, parentFolderId](const QString &text) {
        const std::optional<QString> name = folderDialogName(text);
        if (!name)
            return false;
        if (renamed)
            renameFolder(*s, *renamed, *name);
        else
            createFolderFromDialog(*s, CollapsedFoldersNotifier::of(*s), *name, parentFolderId);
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
    const QString id = folder.id;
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
    const bool wasSelected = s->selectedBrainstormId().value() == brainstorm.id;
    const QString id = brainstorm.id;
    return show(new LibraryDialog(&tree, spec, [s, id, wasSelected, listAtMenu](const QString &) {
        deleteBrainstormAndReselect(*s, id, wasSelected, listAtMenu);
        return true;
    }));
}

} // namespace tav::brainstorm
