#pragma once

#include "model/records/enums.h"
#include "settings/window/settings_page.h"
#include "ui/buttons/tap_target.h"

#include <QList>

namespace tav::ui {
class SearchField;
}

namespace tav::settings {

class SettingsCard;
class ShortcutRow;
struct SettingsServices;

// A scope's tab: highlighted (selected background and border, bold label) when its scope is the
// selected one and no search text is given.
class ScopeTab : public ui::TapTarget
{
    Q_OBJECT
public:
    ScopeTab(model::ShortcutScope scope, std::function<void()> onTap, QWidget *parent = nullptr);
    model::ShortcutScope scope() const { return m_scope; }
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    model::ShortcutScope m_scope;
    bool m_highlighted = false;
};

// "Reset all": a reset glyph and the text; muted and inert while nothing is overridden.
class ResetAllButton : public ui::TapTarget
{
    Q_OBJECT
public:
    explicit ResetAllButton(std::function<void()> onTap, QWidget *parent = nullptr);
    void setActive(bool active);
    bool isActive() const { return m_active; }
    QSize sizeHint() const override;

protected:
    bool acceptsTaps() const override { return m_active; }
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_active = false;
};

// The Shortcuts page: a search field and the scope tabs over the list of the registry's actions
// that the search (every scope) or the selected tab shows, each a ShortcutRow.
class ShortcutsPage : public SettingsPage
{
    Q_OBJECT
public:
    ShortcutsPage(
        SettingsServices &services, std::function<void()> close, QWidget *parent = nullptr);

    ui::SearchField *searchField() const { return m_search; }
    QList<ScopeTab *> tabs() const { return m_tabs; }
    ResetAllButton *resetAllButton() const { return m_resetAll; }
    QList<ShortcutRow *> rows() const { return m_rows; }
    ShortcutRow *row(const QString &actionId) const;
    // The line shown instead of an empty list, or empty.
    QString emptyText() const;
    model::ShortcutScope selectedScope() const { return m_scope; }
    void selectScope(model::ShortcutScope scope);

private:
    void rebuildList();
    void refreshRows();

    SettingsServices &m_services;
    model::ShortcutScope m_scope = model::ShortcutScope::global;
    ui::SearchField *m_search;
    QList<ScopeTab *> m_tabs;
    ResetAllButton *m_resetAll;
    QWidget *m_listHolder;
    QWidget *m_list = nullptr;
    QList<ShortcutRow *> m_rows;
    QString m_emptyText;
};

} // namespace tav::settings
