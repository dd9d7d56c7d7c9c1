#pragma once

#include "model/records/enums.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace tav::settings {

class SettingsNav;
struct SettingsServices;

// The navigation and, filling the rest, the page of the selected section. The close action is
// the dialog's (none on the route page): pages show the close button only with one. The page is
// made anew on every change of section, so a page's own state (a search text) lives as long as
// it is shown.
class SettingsScreen : public QWidget
{
    Q_OBJECT
public:
    SettingsScreen(model::SettingsSection section, SettingsServices &services,
        std::function<void()> close, QWidget *parent = nullptr);

    model::SettingsSection section() const { return m_section; }
    void selectSettingsSection(model::SettingsSection section);
    // The section's page made anew, also when it is the one shown.
    void startOver(model::SettingsSection section);
    QWidget *page() const { return m_page; }
    SettingsNav *nav() const { return m_nav; }
    bool hasCloseAction() const { return static_cast<bool>(m_close); }

private:
    void showPage();

    SettingsServices &m_services;
    std::function<void()> m_close;
    model::SettingsSection m_section;
    SettingsNav *m_nav;
    QPointer<QWidget> m_page;
};

} // namespace tav::settings
