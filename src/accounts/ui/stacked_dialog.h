#pragma once

#include "ui/blurred_dialog.h"

namespace tav::accounts::ui {

// showBlurredDialog for a dialog that may open above others (notices stack, the connect dialog
// opens from the join dialog): the dialogs already open stop pulling the keyboard focus back to
// themselves, so that only the topmost one keeps it.
tav::ui::BlurredDialog *showStackedDialog(QWidget *context, const tav::ui::DialogBuilder &builder,
    tav::ui::DialogResult onClosed = {}, bool dismissible = true);

} // namespace tav::accounts::ui
