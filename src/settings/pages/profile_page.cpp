/*
 * Builds the profile page once, in the constructor, from the services it is handed. The account
 * card appears only for a signed-in account, and its name and email are read at that moment and
 * not updated afterwards, while the picture widget refreshes itself. The buttons do no work of
 * their own: each calls a callback from the services, and a callback that is not set makes the
 * click do nothing. The about line paints its own text and places a link widget behind it.
 */
#include "settings/pages/profile_page.h"

#include "settings/logic/profile_rules.h"
#include "settings/pages/profile_picture.h"
#include "settings/window/settings_blocks.h"
#include "settings/window/settings_services.h"
#include "ui/buttons/text_link_button.h"
#include "ui/text/external_links.h"
#include "ui/text/text_block.h"
#include "ui/theme/colors.h"
#include "ui/theme/icons.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

namespace tav::settings {

using model::SettingsButtonStyle;

AboutLine::AboutLine(const QString &text, const QString &changelogUrl, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_link(new ui::TextLinkButton(
          QStringLiteral("What's new"),
          [changelogUrl] { ui::launchUrlExternally(QUrl(changelogUrl)); }, this))
{
    setFixedHeight(18);
    // The text is measured with the same font paintEvent draws it in, since the link is placed by
    // this width: a text 100 wide puts the link at x = 112. Changing the font in one place only
    // would make the two overlap or drift apart.
    const double width = QFontMetricsF(ui::bodyFont(11)).horizontalAdvance(m_text);
    m_link->move(static_cast<int>(width) + 12, (18 - m_link->sizeHint().height()) / 2);
    m_link->resize(m_link->sizeHint());
    // With an empty text the link is hidden as well, but the line keeps its height of 18.
    m_link->setVisible(!m_text.isEmpty());
}

void AboutLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(ui::bodyFont(11));
    // The colour is looked up at each paint, so a repaint after a theme change uses the new one.
    painter.setPen(ui::appThemeOf(this).palette.textSecondary);
    painter.drawText(QRectF(0, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

// The close callback is copied to the base class, not moved, because the sign-out button below
// needs it too.
ProfilePage::ProfilePage(SettingsServices &services, std::function<void()> close, QWidget *parent)
    : SettingsPage(QStringLiteral("Profile"), QStringLiteral("Who is signed in on this computer."),
        services.settings, close, parent)
    , m_services(services)
{
    setObjectName(QStringLiteral("profilePage"));
    const accounts::AuthState &auth = services.auth->value();
    // Both the status and the account are tested, since the card reads the account's fields. When
    // either is missing, the card is left out and m_picture stays null.
    if (auth.status == model::AuthStatus::signedIn && auth.account) {
        auto *card = new SettingsCard(16);
        auto *row = new QHBoxLayout;
        row->setSpacing(16);
        m_picture = new ProfilePicture(services, card);
        row->addWidget(m_picture, 0, Qt::AlignTop);
        auto *names = new QVBoxLayout;
        names->setSpacing(2);
        names->addWidget(new ui::TextBlock(
            auth.account->name, ui::bodyFont(15, 700), 1.3,
            [](const ui::AppTheme &t) { return t.palette.text; }, Qt::AlignLeft, card));
        names->addWidget(new ui::TextBlock(
            auth.account->email, ui::bodyFont(12), 1.3,
            [](const ui::AppTheme &t) { return t.palette.textSecondary; }, Qt::AlignLeft, card));
        // The stretch takes the spare height, so name and email stay at the top beside the taller
        // picture.
        names->addStretch(1);
        row->addLayout(names, 1);
        card->column()->addLayout(row);
        addBlock(card);
    }

    auto *account = new SettingsCard;
    m_changePassword = new SettingsButton(
        ui::icons::lock, QStringLiteral("Change password"), SettingsButtonStyle::outline, [this] {
            // The callback is looked up at the click, so one set after the page was built is still
            // found. The deletion and feedback buttons work the same way.
            if (m_services.openChangePassword)
                m_services.openChangePassword(this);
        });
    account->column()->addWidget(new SettingsRow(QStringLiteral("Password"),
        QStringLiteral("Used to sign in to this profile."), m_changePassword, account));
    account->column()->addWidget(new SettingsDivider(account));
    // Unlike the other buttons, this one holds copies of both callbacks, taken while the page is
    // built. A signOut put into the services later is not seen here.
    m_signOut = new SettingsButton(ui::icons::logOut, QStringLiteral("Sign out"),
        SettingsButtonStyle::outline, [close, signOut = services.signOut] {
            // The dialog closes before the sign-out begins.
            if (close)
                close();
            if (signOut)
                signOut();
        });
    account->column()->addWidget(new SettingsRow(QStringLiteral("Sign out"),
        QStringLiteral("Your data stays on this computer."), m_signOut, account));
    addBlock(account);

    auto *danger = new SettingsCard(0, ui::withOpacity(kDangerRed, 0.35));
    m_deleteAccount = new SettingsButton(
        ui::icons::trash, QStringLiteral("Delete account"), SettingsButtonStyle::danger, [this] {
            if (m_services.openDeleteAccount)
                m_services.openDeleteAccount(this);
        });
    danger->column()->addWidget(new SettingsRow(QStringLiteral("Delete account"),
        QStringLiteral("Removes this profile and all its boards, brainstorms and events. This "
                       "can't be undone."),
        m_deleteAccount, danger));
    addBlock(new SettingsBlock(
        {QStringLiteral("Danger zone"), std::nullopt, std::nullopt, kDangerRed}, danger));

    auto *feedback = new SettingsCard;
    m_writeFeedback = new SettingsButton(
        ui::icons::pencil, QStringLiteral("Write"), SettingsButtonStyle::outline, [this] {
            if (m_services.openFeedback)
                m_services.openFeedback(this);
        });
    m_writeFeedback->setObjectName(QStringLiteral("writeFeedback"));
    feedback->column()->addWidget(new SettingsRow(QStringLiteral("Tell us how it's going"),
        QStringLiteral("Goes straight to us."), m_writeFeedback, feedback));
    // The about line stands 18 below the last block.
    auto *tail = new QWidget;
    // Feedback and about line go into one widget added as a single block, so the gap between them
    // is set here and not by the page.
    auto *tailColumn = new QVBoxLayout(tail);
    // A layout has margins of its own by default, which would indent this block against the
    // others.
    tailColumn->setContentsMargins(0, 0, 0, 0);
    tailColumn->setSpacing(0);
    tailColumn->addWidget(new SettingsBlock({QStringLiteral("Feedback")}, feedback, tail));
    tailColumn->addSpacing(18);
    const platform::AppVersion version
        = services.appVersion ? services.appVersion() : platform::AppVersion {};
    // An empty version gives an empty text instead of a line with a gap in it, and AboutLine then
    // hides its link.
    m_about = new AboutLine(
        version.version.isEmpty() ? QString() : aboutLineText(version.version, version.buildNumber),
        services.changelogUrl, tail);
    tailColumn->addWidget(m_about);
    addBlock(tail);
}

} // namespace tav::settings
