#pragma once

#include "base/notifier.h"
#include "settings/logic/search_item.h"
#include "ui/shortcuts/shortcut_registry.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace tav::ui {
class SearchField;
}

namespace tav::settings {

class QuickSearchState;
class SearchResultsPanel;

// What the switcher does outside itself; the application fills it, so that the switcher links
// no screen of its own.
struct SwitcherActions
{
    // Whether the current space may be edited: only then a query without results offers to
    // create.
    std::function<bool()> canCreate;
    // Switches to the item's space when needed, then opens the item (and remembers it).
    std::function<void(const SearchItem &)> openItem;
    // The create dialogs with the query as the name.
    std::function<void(const QString &name, QWidget *context)> newBrainstorm;
    std::function<void(const QString &name, QWidget *context)> newBoard;
    // Where the keyboard goes when the switcher gives it up (the page); without it the field
    // only lets go of it.
    std::function<void()> releaseFocus;
    // The search shortcut pressed while the field has the keyboard (the field would take it as
    // a text key): raises the focus requests as the shell does.
    std::function<void()> searchShortcut;
};

// The top bar's search field, 34 high: the search glyph, "Jump to a file or space…", the
// search shortcut's badge (as bound now) while empty and a clear button while it holds text. Typing
// opens the panel of results under it; Up and Down move the selection, Enter opens the selected
// row, Escape empties the field and then closes. A click anywhere beside the field and the panel
// closes the panel and still reaches what it was aimed at. Every rise of the focus requests (the
// search shortcut) gives the field the keyboard and opens the panel.
class QuickSwitcher : public QWidget
{
    Q_OBJECT
public:
    QuickSwitcher(QuickSearchState &state, const Notifier<int> &focusRequests,
        SwitcherActions actions, QWidget *parent = nullptr);
    ~QuickSwitcher() override;

    ui::SearchField *field() const { return m_field; }
    QString text() const;
    int selection() const { return m_selection; }
    // The panel while it is open, else none.
    SearchResultsPanel *panel() const;
    bool isPanelOpen() const { return panel() != nullptr; }

    // The list shown and navigated for the current text, read now.
    QList<SearchItem> currentSearchResults() const;
    int selectableRowCount() const;
    void moveSearchSelection(int delta);
    void openSearchResult(int row);
    void showSearchResults();
    void hideSearchResults();
    void closeQuickSwitcher();
    // Answers whether the key was the switcher's.
    bool handleSwitcherKey(const QKeyEvent &event);

    QSize sizeHint() const override { return {480, 34}; }
    // The badge's text while the field is empty (the search shortcut as bound now), else empty.
    QString shownBadgeText() const;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void onTextChanged();
    void refreshTrailing();
    QString badgeText() const;
    void watchBindings();
    void refreshBadge();
    void redrawPanel();
    void placePanel();
    void onFocusRequest();
    // Whether the key is the search shortcut as bound now.
    bool isSearchShortcut(const QKeyEvent &event) const;

    QuickSearchState &m_state;
    const Notifier<int> &m_focusRequests;
    int m_lastFocusRequest;
    SwitcherActions m_actions;
    ui::SearchField *m_field;
    QPointer<SearchResultsPanel> m_panel;
    QPointer<QWidget> m_panelHost;
    int m_selection = 0;
    bool m_showsClear = false;
    QPointer<const ui::ShortcutBindingsNotifier> m_bindings;
    QMetaObject::Connection m_bindingsConnection;
};

} // namespace tav::settings
