/*
 * Shows a small form that asks for a team name, hands the trimmed name to a create callback and
 * then closes through a second one. The form knows neither the stores nor the window around it:
 * open() supplies both as lambdas, one adding the space and making it current, the other closing
 * the presenter. The field's callback and the main button both lead to submit().
 */
#include "accounts/ui/spaces/new_space_dialog.h"

#include "accounts/space_joining.h"
#include "model/repositories/stores.h"
#include "ui/buttons/text_link_button.h"
#include "ui/dialogs/blurred_dialog.h"
#include "ui/dialogs/dialog_main_button.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/dialogs/dialog_text_field.h"
#include "ui/text/text_block.h"

#include <QPointer>
#include <QVBoxLayout>

namespace tav::accounts::ui {

NewSpaceDialog::NewSpaceDialog(Create create, Close close, QWidget *parent)
    : tav::ui::DialogCard(380, 24, parent)
    , m_create(std::move(create))
    , m_close(std::move(close))
{
    QVBoxLayout *layout = column();
    layout->addWidget(tav::ui::dialogTitle(QStringLiteral("New space")));
    layout->addSpacing(6);
    layout->addWidget(
        tav::ui::dialogExplanation(QStringLiteral("A team space holds its own boards, brainstorms "
                                                  "and week. It never mixes with your private "
                                                  "space.")));
    layout->addSpacing(16);
    m_name = new tav::ui::DialogTextField(QStringLiteral("Team name"), true, [this] { submit(); });
    m_name->setObjectName(QStringLiteral("spaceNameField"));
    layout->addWidget(m_name);
    layout->addSpacing(20);
    m_cancel = tav::ui::dialogCancelButton([this] { cancel(); });
    m_main = new tav::ui::DialogMainButton(QStringLiteral("Create"), false, [this] { submit(); });
    tav::ui::addDialogButtons(layout, m_cancel, m_main);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_name);
}

tav::ui::BlurredDialog *NewSpaceDialog::open(QWidget *context, model::Stores &stores)
{
    return tav::ui::showBlurredDialog(context, [&stores](tav::ui::BlurredDialog &dialog) {
        // The close callback is kept beyond this builder call, so it holds a guarded pointer that
        // turns null once the dialog is destroyed.
        QPointer<tav::ui::BlurredDialog> presenter(&dialog);
        return new NewSpaceDialog(
            [&stores](const QString &name) {
                const model::Space space = addTeamSpace(stores, name, 0);
                stores.setCurrentSpace(space.id);
            },
            [presenter] {
                if (presenter)
                    presenter->close();
            });
    });
}

void NewSpaceDialog::cancel()
{
    if (!m_busy && m_close)
        m_close();
}

void NewSpaceDialog::submit()
{
    const QString name = m_name->text().trimmed();
    // A name of blanks alone trims to empty and leaves the form usable. The busy flag is not
    // cleared again, so one form creates at most one space.
    if (m_busy || name.isEmpty())
        return;
    // The dialog closes after creating, so it stays busy until then.
    m_busy = true;
    m_main->setBusy(true);
    m_name->setEnabled(false);
    m_cancel->setEnabled(false);
    m_cancel->setHandler({});
    // The create callback may lead to this card being deleted; m_close is a member, so it may be
    // read afterwards only while the guard is still set.
    QPointer<NewSpaceDialog> self(this);
    if (m_create)
        m_create(name);
    if (self && m_close)
        m_close();
}

} // namespace tav::accounts::ui
