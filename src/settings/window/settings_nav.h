#pragma once

#include "model/records/enums.h"

#include <QWidget>

#include <functional>

namespace tav::ui {
class NavEntry;
}

namespace tav::settings {

// The settings' navigation, 240 wide: "Settings", the group "ACCOUNT" with "Profile", the group
// "APP" with "Appearance" and "Shortcuts", and apart at the bottom "Sign out", which is never
// highlighted: it runs the close action first (the dialog closes) and then signs out.
class SettingsNav : public QWidget
{
    Q_OBJECT
public:
    SettingsNav(model::SettingsSection selected, std::function<void()> close,
        std::function<void()> signOut, std::function<void(model::SettingsSection)> onSelect,
        QWidget *parent = nullptr);

    void setSelected(model::SettingsSection section);
    ui::NavEntry *entry(model::SettingsSection section) const;
    ui::NavEntry *signOutEntry() const { return m_signOut; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ui::NavEntry *m_profile;
    ui::NavEntry *m_appearance;
    ui::NavEntry *m_shortcuts;
    ui::NavEntry *m_signOut;
};

} // namespace tav::settings
