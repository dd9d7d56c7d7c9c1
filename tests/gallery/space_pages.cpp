// The dialogs that join a team space by its invite link and make one on this computer.

#include "gallery.h"

#include "accounts/ui/spaces/join_space_dialog.h"
#include "accounts/ui/spaces/new_space_dialog.h"
#include "base/notifier.h"
#include "services/sync/sync_state.h"
#include "ui/dialogs/blurred_dialog.h"
#include "ui/dialogs/dialog_text_field.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QPainter>

namespace tav::gallery {
namespace {

using accounts::ui::JoinSpaceDialog;
using accounts::ui::NewSpaceDialog;

// A window with something behind the dialog, so that the blur shows.
class Backdrop : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        const tav::ui::AppTheme theme = tav::ui::appThemeOf(this);
        QPainter painter(this);
        painter.fillRect(rect(), theme.palette.page);
        painter.fillRect(QRect(0, 0, 200, height()), theme.palette.panel);
        painter.setPen(theme.palette.text);
        painter.setFont(tav::ui::headingFont(18, 700));
        for (int i = 0; i < 5; ++i)
            painter.drawText(QPoint(230, 60 + 60 * i), QStringLiteral("Board %1").arg(i + 1));
    }
};

// The sync state the dialog reads: connected, with a token. Lives as long as the page.
const Notifier<sync::SyncState> &connectedState(QWidget *owner)
{
    sync::SyncState state;
    state.phase = model::SyncPhase::idle;
    state.token = QStringLiteral("token");
    return *new Notifier<sync::SyncState>(state, owner);
}

// The join dialog over a backdrop; its join answers with `answer` at once, or never.
QWidget *joinPage(const QString &link, std::optional<QString> answer, bool submit)
{
    auto *window = new Backdrop;
    window->resize(720, 460);
    window->show();
    JoinSpaceDialog *content = nullptr;
    tav::ui::showBlurredDialog(window, [&](tav::ui::BlurredDialog &) {
        content = new JoinSpaceDialog(connectedState(window),
            [answer](const QString &, JoinSpaceDialog::Done done) {
                if (answer)
                    done(answer);
            },
            {}, {});
        return content;
    });
    content->linkField()->setText(link);
    if (submit)
        content->submit();
    return window;
}

} // namespace

GALLERY_PAGE(spaces_join_empty, 720, 460)
{
    return joinPage(QString(), std::nullopt, false);
}

GALLERY_PAGE(spaces_join_busy, 720, 460)
{
    return joinPage(QStringLiteral("http://127.0.0.1:8790/join/m4rt7wq2"), std::nullopt, true);
}

GALLERY_PAGE(spaces_join_error, 720, 460)
{
    return joinPage(QStringLiteral("http://127.0.0.1:8790/join/zzzz"),
        QStringLiteral("This invite link is not valid."), true);
}

GALLERY_PAGE(spaces_new, 720, 460)
{
    auto *window = new Backdrop;
    window->resize(720, 460);
    window->show();
    NewSpaceDialog *content = nullptr;
    tav::ui::showBlurredDialog(window, [&](tav::ui::BlurredDialog &) {
        content = new NewSpaceDialog({}, {});
        return content;
    });
    content->nameField()->setText(QStringLiteral("Design team"));
    return window;
}

} // namespace tav::gallery
