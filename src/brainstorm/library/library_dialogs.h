#pragma once

// The dialogs of the brainstorm library: new brainstorm, folder name, rename of a brainstorm,
// and the two deletions. Each is an ordinary modal dialog that opens without blocking the caller
// and deletes itself when closed.

#include "model/records/brainstorm.h"
#include "model/records/folder.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

namespace tav::model {
class Stores;
}

namespace tav::brainstorm {

class BrainstormTree;

// A title, an optional message or name field, "Cancel" and the confirming button. The confirm
// callback gets the field's text and closes the dialog by returning true.
class LibraryDialog : public QDialog
{
    Q_OBJECT
public:
    struct Spec
    {
        QString title;
        QString confirmLabel;
        QString message {};
        bool hasField = false;
        QString placeholder {};
        QString initialText {};
        bool enterConfirms = true;
        bool danger = false;
    };
    LibraryDialog(QWidget *context, Spec spec, std::function<bool(const QString &)> onConfirm);

    QLineEdit *field() const { return m_field; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void confirm();

    std::function<bool(const QString &)> m_onConfirm;
    QLineEdit *m_field = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_cancel = nullptr;
};

LibraryDialog *openNewBrainstormDialog(QWidget *context, model::Stores &stores,
    const std::optional<QString> &targetFolderId = {}, const QString &initialName = {});
LibraryDialog *openFolderDialog(BrainstormTree &tree, const std::optional<model::Folder> &folder,
    const std::optional<QString> &parentFolderId);
LibraryDialog *confirmDeleteFolder(BrainstormTree &tree, const model::Folder &folder);
LibraryDialog *openRenameBrainstormDialog(
    BrainstormTree &tree, const model::Brainstorm &brainstorm);
LibraryDialog *confirmDeleteBrainstorm(BrainstormTree &tree, const model::Brainstorm &brainstorm,
    const QList<model::Brainstorm> &listAtMenu);

} // namespace tav::brainstorm
