/*
 * Shows the account's picture and runs the upload of a new one. A click passes through
 * uploadProfilePicture, which picks the file, to uploadFile, which sends it, and the answer
 * arrives in finish. From uploadFile until finish m_busy turns further attempts away. Looks and
 * message are set in refresh, which runs after each answer and whenever the sync, auth or spaces
 * notifier changes.
 */
#include "settings/pages/profile_picture.h"

#include "settings/logic/profile_picture_upload.h"
#include "settings/logic/profile_rules.h"
#include "settings/window/settings_blocks.h"
#include "settings/window/settings_services.h"
#include "ui/presence/avatar.h"
#include "ui/text/text_block.h"
#include "ui/theme/colors.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace tav::settings {

namespace {

// Reads the account afresh at each call. Without an account the person stays at its defaults, and
// without the spaces notifier no picture is looked up.
ui::Avatar::Person personOf(const SettingsServices &services)
{
    ui::Avatar::Person person;
    const std::optional<accounts::Account> &account = services.auth->value().account;
    if (!account)
        return person;
    person.name = account->name;
    person.email = account->email;
    person.userId = account->id;
    person.ownAvatar = true;
    if (services.spaces)
        person.avatar = profileAvatar(services.spaces->value(), account->email);
    return person;
}

} // namespace

// The avatar is made with invalid colours as placeholders; the refresh at the end of the
// constructor gives it the theme's.
ProfilePicture::ProfilePicture(SettingsServices &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_avatar(new ui::Avatar(personOf(services), QColor(), QColor(), 48, this))
    , m_messageText(new ui::TextBlock(
          QString(), ui::bodyFont(9), 1.2, [](const ui::AppTheme &) { return kDangerRed; },
          Qt::AlignHCenter, this))
{
    setObjectName(QStringLiteral("profilePicture"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(m_avatar, 0, Qt::AlignHCenter);
    m_messageText->setFixedWidth(64);
    m_messageText->hide();
    column->addWidget(m_messageText, 0, Qt::AlignHCenter);
    setFixedWidth(64);
    // Lets clicks on the avatar reach this widget, whose mouseReleaseEvent starts the upload.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The avatar owns the effect. It must be in place before the first refresh and stay of this
    // type, because refresh casts it without a check.
    m_avatar->setGraphicsEffect(new QGraphicsOpacityEffect(m_avatar));

    // The sync and spaces notifiers may be null, but auth must exist, since personOf reads it
    // unchecked.
    const NotifierBase *sources[] = {services.sync, services.auth, services.spaces};
    for (const NotifierBase *source : sources)
        if (source)
            connect(source, &NotifierBase::changed, this, &ProfilePicture::refresh);
    refresh();
}

bool ProfilePicture::isConnected() const
{
    return m_services.sync && m_services.sync->value().token.has_value();
}

void ProfilePicture::refresh()
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    const QColor accent = ui::effectiveAccentColor(theme);
    m_avatar->setColors(ui::withOpacity(accent, 0.12), accent);
    m_avatar->setPerson(personOf(m_services));
    const bool connected = isConnected();
    static_cast<QGraphicsOpacityEffect *>(m_avatar->graphicsEffect())
        ->setOpacity(connected ? 1.0 : 0.5);
    setToolTip(connected ? QStringLiteral("Change profile picture")
                         : QStringLiteral("Sign in to set one"));
    setCursor(connected ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_messageText->setText(m_message.value_or(QString()));
    m_messageText->setVisible(m_message.has_value());
}

void ProfilePicture::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the widget cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
        uploadProfilePicture();
}

void ProfilePicture::uploadProfilePicture()
{
    if (m_busy || !isConnected())
        return;
    // Without a chooser the result is the same as when no file is picked: nothing is sent, and an
    // earlier failure message stays.
    const std::optional<QString> path
        = m_services.choosePictureFile ? m_services.choosePictureFile(this) : std::nullopt;
    if (!path)
        return;
    uploadFile(*path);
}

void ProfilePicture::uploadFile(const QString &path)
{
    // Tested here as well because uploadFile is public and can be called without
    // uploadProfilePicture.
    if (m_busy)
        return;
    // Set before the upload starts: if the answer came during the call, setting it afterwards
    // would leave the widget busy for good.
    m_busy = true;
    QPointer<ProfilePicture> self(this);
    uploadPictureFile(m_services.pictureUpload, path, [self](std::optional<QString> message) {
        // The page may have gone meanwhile; the answer is then dropped.
        if (self)
            self->finish(message);
    });
}

void ProfilePicture::finish(const std::optional<QString> &message)
{
    // Nothing else clears m_busy, so the upload has to answer on failure too. An answer without a
    // message removes the failure shown before.
    m_busy = false;
    m_message = message;
    refresh();
}

} // namespace tav::settings
