#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace tav::ui {
class Avatar;
class TextBlock;
} // namespace tav::ui

namespace tav::settings {

struct SettingsServices;

// The signed-in account's picture, 48 px: the first picture its members' records carry, else
// its initials. Connected to the sync server, a click chooses a picture and sends it (one at a
// time); the failure of the last attempt stands under it in red. Without a connection it is
// dimmed and does nothing.
class ProfilePicture : public QWidget
{
    Q_OBJECT
public:
    explicit ProfilePicture(SettingsServices &services, QWidget *parent = nullptr);

    bool isConnected() const;
    bool isBusy() const { return m_busy; }
    const std::optional<QString> &message() const { return m_message; }
    ui::Avatar *avatar() const { return m_avatar; }
    ui::TextBlock *messageText() const { return m_messageText; }

    // Chooses a file and sends it, unless busy or not connected.
    void uploadProfilePicture();
    // Reads, checks and sends the file.
    void uploadFile(const QString &path);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void refresh();
    void finish(const std::optional<QString> &message);

    SettingsServices &m_services;
    ui::Avatar *m_avatar;
    ui::TextBlock *m_messageText;
    bool m_busy = false;
    std::optional<QString> m_message;
};

} // namespace tav::settings
