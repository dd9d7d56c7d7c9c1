#include "accounts/ui/stacked_dialog.h"

#include <QApplication>

namespace tav::accounts::ui {

tav::ui::BlurredDialog *showStackedDialog(QWidget *context, const tav::ui::DialogBuilder &builder,
    tav::ui::DialogResult onClosed, bool dismissible)
{
    // Each open dialog keeps the focus inside itself on every focus change; two of them would
    // hand it back and forth for ever.
    for (QObject *child : context->window()->children()) {
        auto *open = qobject_cast<tav::ui::BlurredDialog *>(child);
        if (open && !open->isClosed())
            QObject::disconnect(qApp, &QApplication::focusChanged, open, nullptr);
    }
    return tav::ui::showBlurredDialog(context, builder, std::move(onClosed), dismissible);
}

} // namespace tav::accounts::ui
