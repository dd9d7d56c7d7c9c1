#pragma once

#include "settings/window/settings_page.h"

namespace tav::ui {
class TextLinkButton;
}

namespace tav::settings {

class ProfilePicture;
class SettingsButton;
struct SettingsServices;

// "Tavrino <version> (<build>)" and the link "What's new" to the release notes.
class AboutLine : public QWidget
{
    Q_OBJECT
public:
    AboutLine(const QString &text, const QString &changelogUrl, QWidget *parent = nullptr);
    const QString &text() const { return m_text; }
    ui::TextLinkButton *link() const { return m_link; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    ui::TextLinkButton *m_link;
};

// The Profile page: who is signed in (with the picture), the password and sign-out rows, the
// danger zone with the deletion of the account, the feedback row, and the about line.
class ProfilePage : public SettingsPage
{
    Q_OBJECT
public:
    ProfilePage(SettingsServices &services, std::function<void()> close, QWidget *parent = nullptr);

    // None while nobody is signed in.
    ProfilePicture *picture() const { return m_picture; }
    SettingsButton *changePasswordButton() const { return m_changePassword; }
    SettingsButton *signOutButton() const { return m_signOut; }
    SettingsButton *deleteAccountButton() const { return m_deleteAccount; }
    SettingsButton *writeFeedbackButton() const { return m_writeFeedback; }
    AboutLine *aboutLine() const { return m_about; }

private:
    SettingsServices &m_services;
    ProfilePicture *m_picture = nullptr;
    SettingsButton *m_changePassword;
    SettingsButton *m_signOut;
    SettingsButton *m_deleteAccount;
    SettingsButton *m_writeFeedback;
    AboutLine *m_about;
};

} // namespace tav::settings
