/*
 * Keeps the navigation's highlight and the page beside it in step with one current section. A
 * click in the navigation comes back through selectSettingsSection, which updates the highlight
 * and has showPage replace the page. The services are held by reference and must outlive the
 * screen.
 */
#include "settings/window/settings_screen.h"

#include "settings/logic/settings_rules.h"
#include "settings/pages/appearance_page.h"
#include "settings/pages/profile_page.h"
#include "settings/pages/shortcuts_page.h"
#include "settings/window/settings_nav.h"
#include "settings/window/settings_services.h"

#include <QHBoxLayout>

namespace tav::settings {

using model::SettingsSection;

SettingsScreen::SettingsScreen(SettingsSection section, SettingsServices &services,
    std::function<void()> close, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_close(std::move(close))
    , m_section(section)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The close action is copied, not moved, as every page made later needs it too.
    m_nav = new SettingsNav(
        section, m_close, m_services.signOut,
        [this](SettingsSection s) { selectSettingsSection(s); }, this);
    row->addWidget(m_nav);
    showPage();
}

void SettingsScreen::selectSettingsSection(SettingsSection section)
{
    // A click on the section already shown keeps its page and state; startOver has no such check.
    if (section == m_section && m_page)
        return;
    m_section = section;
    m_nav->setSelected(section);
    showPage();
}

void SettingsScreen::startOver(SettingsSection section)
{
    m_section = section;
    m_nav->setSelected(section);
    showPage();
}

void SettingsScreen::showPage()
{
    // The cast relies on the constructor's layout, where the navigation comes first and the page
    // is added after it.
    auto *row = static_cast<QHBoxLayout *>(layout());
    if (m_page) {
        row->removeWidget(m_page);
        m_page->hide();
        // Deleted only from the event loop, since the change may be called from inside the old
        // page. Until then it is hidden and out of the row.
        m_page->deleteLater();
    }
    QWidget *page = nullptr;
    switch (pageOfSection(m_section)) {
    case SettingsSection::profile:
        page = new ProfilePage(m_services, m_close, this);
        break;
    case SettingsSection::shortcuts:
        page = new ShortcutsPage(m_services, m_close, this);
        break;
    case SettingsSection::appearance:
    case SettingsSection::space:
        page = new AppearancePage(m_services, m_close, this);
        break;
    }
    m_page = page;
    row->addWidget(page, 1);
    page->show();
}

} // namespace tav::settings
