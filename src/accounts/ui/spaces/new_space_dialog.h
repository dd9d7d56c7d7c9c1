#pragma once

#include "ui/dialogs/dialog_card.h"

#include <functional>

namespace tav::model {
class Stores;
}
namespace tav::ui {
class BlurredDialog;
class DialogMainButton;
class DialogTextField;
class TextLinkButton;
} // namespace tav::ui

namespace tav::accounts::ui {

// "New space": a team name field, "Cancel" and "Create". The space is made on this computer
// only (it is never shared) and becomes the current one; the dialog then closes.
class NewSpaceDialog : public tav::ui::DialogCard
{
    Q_OBJECT
public:
    using Create = std::function<void(const QString &name)>;
    using Close = std::function<void()>;

    NewSpaceDialog(Create create, Close close, QWidget *parent = nullptr);

    // Opens the dialog over the window of the context view; a click beside it closes it.
    static tav::ui::BlurredDialog *open(QWidget *context, model::Stores &stores);

    // The name without surrounding blanks; an empty one does nothing.
    void submit();
    void cancel();

    bool isBusy() const { return m_busy; }
    tav::ui::DialogTextField *nameField() const { return m_name; }
    tav::ui::TextLinkButton *cancelButton() const { return m_cancel; }
    tav::ui::DialogMainButton *createButton() const { return m_main; }

private:
    Create m_create;
    Close m_close;
    bool m_busy = false;
    tav::ui::DialogTextField *m_name;
    tav::ui::TextLinkButton *m_cancel;
    tav::ui::DialogMainButton *m_main;
};

} // namespace tav::accounts::ui
