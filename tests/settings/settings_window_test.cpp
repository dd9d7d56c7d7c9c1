/*
 * Drives the settings dialog and its pages with real mouse and key events in a shown window. Each
 * test opens the dialog over a window that has a text field of its own, acts on the widget that
 * has the focus, and checks the stored record, the focus and whether the dialog is still open.
 * That field shows whether keys ever leave the dialog and whether they come back after it closes.
 * The shortcut tests add recording, where Escape, Tab and Enter mean something else until the
 * recording ends.
 */
#include "settings_test_support.h"

#include "settings/pages/appearance_page.h"
#include "settings/pages/profile_page.h"
#include "settings/pages/shortcut_row.h"
#include "settings/pages/shortcuts_page.h"
#include "settings/window/settings_blocks.h"
#include "settings/window/settings_dialog.h"
#include "settings/window/settings_nav.h"
#include "settings/window/settings_screen.h"
#include "ui/buttons/hover_icon_button.h"
#include "ui/dialogs/blurred_dialog.h"
#include "ui/inputs/search_field.h"
#include "ui/navigation/nav_entry.h"
#include "ui/notices/notice_line.h"
#include "ui/shortcuts/shortcut_registry.h"
#include "ui/theme/theme_palette.h"
#include "ui/theme_editor/custom_theme_editor.h"
#include "ui/theme_editor/theme_option_card.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tav::settings {
namespace {

using model::SettingsSection;
using test::SettingsHarness;

// A window with a text field of its own, behind whatever dialog opens over it.
class SettingsWindowTest : public ::testing::Test
{
protected:
    // Focus is only granted in an active window, so the window is shown, waited for and activated
    // before the field takes the focus. If it never appears, the assertion fails and the test body
    // does not run.
    void SetUp() override
    {
        m_window.resize(1280, 800);
        auto *column = new QVBoxLayout(&m_window);
        m_behind = new QLineEdit(&m_window);
        column->addWidget(m_behind);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        m_window.activateWindow();
        m_behind->setFocus();
    }

    // The settings dialog open over the window at the section.
    SettingsDialog *open(SettingsSection section = SettingsSection::appearance)
    {
        m_presenter = openSettingsDialog(m_behind, m_harness.services, section);
        // Lets the dialog finish what it has posted to the event loop, such as taking the focus,
        // before the test looks at it.
        QCoreApplication::processEvents();
        // Null if the dialog shows some other content.
        return qobject_cast<SettingsDialog *>(m_presenter->content());
    }

    // A closed dialog may still exist until it is deleted, and the pointer clears itself once it
    // has been. Both count as not open.
    bool isOpen() const { return m_presenter && !m_presenter->isClosed(); }

    // Delivers deferred deletions explicitly, since processEvents alone does not do so here.
    // Dialogs and pages that were closed or replaced are really gone afterwards.
    static void flush()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Comes before the window so that it is destroyed after it: widgets still open then find their
    // services alive.
    SettingsHarness m_harness;
    QWidget m_window;
    QLineEdit *m_behind = nullptr;
    QPointer<ui::BlurredDialog> m_presenter;
};

TEST_F(SettingsWindowTest, DialogTakesTheKeysAndEscapeClosesIt)
{
    SettingsDialog *dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->frame()->size(), QSize(1000, 680));
    // The dialog itself has the focus at first, not one of its controls, so the first Tab goes to
    // the top of the navigation.
    EXPECT_TRUE(dialog->hasFocus());
    // Inside the dialog every page shows the close control.
    auto *page = qobject_cast<SettingsPage *>(dialog->screen()->page());
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->closeButton(), nullptr);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_TRUE(isOpen()) << "Escape with a modifier is not the close key";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Counts as closed at once; only the deletion waits for the flush.
    EXPECT_FALSE(isOpen());
    flush();
    EXPECT_EQ(QApplication::focusWidget(), m_behind) << "the keys go back to what lies beneath";
}

TEST_F(SettingsWindowTest, TabGoesRoundTheDialogsControlsOnly)
{
    // Opens on the profile page, though the order of Tab starts in the navigation whatever page is
    // shown.
    SettingsDialog *dialog = open(SettingsSection::profile);
    SettingsNav *nav = dialog->screen()->nav();
    // The navigation first, top to bottom.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), nav->entry(SettingsSection::profile));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), nav->entry(SettingsSection::appearance));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), nav->entry(SettingsSection::shortcuts));
    // Enter on an entry opens its page; the keys stay in the dialog.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The old page is deleted here, so the Tab presses that follow meet only controls of the new
    // one.
    flush();
    EXPECT_NE(qobject_cast<ShortcutsPage *>(dialog->screen()->page()), nullptr);
    // Round and round: never the field behind the dialog.
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // An assertion that ends the test, because further presses would go to a widget outside
        // the dialog.
        ASSERT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()))
            << "tab " << i << " left the dialog";
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()));
    // Escape from a page's control closes the dialog.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(isOpen());
}

TEST_F(SettingsWindowTest, SectionsAndTheirHighlight)
{
    struct Case
    {
        SettingsSection opened;
        const char *pageName;
        // Looks the entry up once the screen exists, since each case builds its own navigation. A
        // null result means that no entry may be highlighted.
        ui::NavEntry *(*highlighted)(SettingsNav *);
    };
    const Case cases[] = {
        {SettingsSection::appearance, "appearancePage",
            [](SettingsNav *n) { return n->entry(SettingsSection::appearance); }},
        {SettingsSection::profile, "profilePage",
            [](SettingsNav *n) { return n->entry(SettingsSection::profile); }},
        {SettingsSection::shortcuts, "shortcutsPage",
            [](SettingsNav *n) { return n->entry(SettingsSection::shortcuts); }},
        // No entry leads to "space"; it shows Appearance with nothing highlighted.
        {SettingsSection::space, "appearancePage",
            [](SettingsNav *) -> ui::NavEntry * { return nullptr; }},
    };
    for (const Case &c : cases) {
        // The empty last argument is the missing close action, which is why no close control is
        // expected below.
        SettingsScreen screen(c.opened, m_harness.services, {});
        EXPECT_EQ(screen.page()->objectName(), QLatin1String(c.pageName));
        ui::NavEntry *expected = c.highlighted(screen.nav());
        // Every entry is checked against the expected one, so a second highlighted entry fails
        // too. With a null expectation all three have to be unselected.
        for (SettingsSection s :
            {SettingsSection::profile, SettingsSection::appearance, SettingsSection::shortcuts})
            EXPECT_EQ(screen.nav()->entry(s)->isSelected(), screen.nav()->entry(s) == expected)
                << c.pageName;
        EXPECT_FALSE(screen.nav()->signOutEntry()->isSelected());
        // The route page has no close action: no page shows the close control.
        EXPECT_EQ(qobject_cast<SettingsPage *>(screen.page())->closeButton(), nullptr);
    }
}

TEST_F(SettingsWindowTest, SignOutClosesTheDialogFirst)
{
    // From the navigation and from the Profile page alike.
    for (const bool fromPage : {false, true}) {
        m_harness.calls.clear();
        // Asks whether the dialog is open at the moment of the call, so the recorded text shows
        // the order in which closing and signing out took place.
        m_harness.services.signOut = [this] {
            m_harness.calls << (isOpen() ? QStringLiteral("signOut while open")
                                         : QStringLiteral("signOut after close"));
        };
        SettingsDialog *dialog = open(SettingsSection::profile);
        QWidget *button = dialog->screen()->nav()->signOutEntry();
        if (fromPage)
            button = qobject_cast<ProfilePage *>(dialog->screen()->page())->signOutButton();
        QTest::mouseClick(button, Qt::LeftButton);
        // Compares the whole list, so a sign-out called twice fails as well.
        EXPECT_EQ(m_harness.calls, QStringList {QStringLiteral("signOut after close")});
        // The closed dialog must be gone before the next pass opens another and points m_presenter
        // at it.
        flush();
    }
    // On the route page it signs out directly.
    m_harness.services.signOut = [this] { m_harness.calls << QStringLiteral("signOut"); };
    m_harness.calls.clear();
    SettingsRoutePage route(m_harness.services);
    QTest::mouseClick(route.screen()->nav()->signOutEntry(), Qt::LeftButton);
    EXPECT_EQ(m_harness.calls, QStringList {QStringLiteral("signOut")});
}

TEST_F(SettingsWindowTest, AccountDialogsOpenOverTheSettingsAndHoldTheKeys)
{
    // Signed in before the dialog opens, so that the page is built with an account and offers its
    // picture and password controls.
    m_harness.signIn();
    QPointer<QLineEdit> inner;
    // A small card with two fields in a dialog of its own is enough here: the test is about where
    // the keys go, not about changing a password.
    m_harness.services.openChangePassword = [&inner](QWidget *context) {
        ui::showBlurredDialog(context, [&inner](ui::BlurredDialog &) {
            auto *card = new QWidget;
            auto *column = new QVBoxLayout(card);
            inner = new QLineEdit(card);
            column->addWidget(inner);
            column->addWidget(new QLineEdit(card));
            card->setFocusPolicy(Qt::StrongFocus);
            // Giving the card the focus puts the cursor into the first field, which is where the
            // test expects the keys.
            card->setFocusProxy(inner);
            card->resize(300, 120);
            return card;
        });
    };
    SettingsDialog *dialog = open(SettingsSection::profile);
    auto *page = qobject_cast<ProfilePage *>(dialog->screen()->page());
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->picture(), nullptr);
    QTest::mouseClick(page->changePasswordButton(), Qt::LeftButton);
    flush();
    ASSERT_TRUE(inner);
    EXPECT_EQ(QApplication::focusWidget(), inner.data());
    // Tab stays in the topmost dialog; neither the settings nor the window take the keys.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_FALSE(dialog->isAncestorOf(QApplication::focusWidget()));
        EXPECT_NE(QApplication::focusWidget(), m_behind);
    }
    // Escape closes the account dialog only; the settings take the keys again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    flush();
    EXPECT_TRUE(isOpen());
    QWidget *focus = QApplication::focusWidget();
    // Either the settings dialog or one of its controls may get the keys back; the test leaves
    // that open.
    EXPECT_TRUE(focus == dialog || dialog->isAncestorOf(focus));
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_FALSE(isOpen());
}

TEST_F(SettingsWindowTest, WriteOpensTheFeedbackDialogOverTheSettings)
{
    // Records the widget handed over instead of opening anything, since a dialog is placed by the
    // widget it gets.
    QList<QWidget *> contexts;
    m_harness.services.openFeedback = [&contexts](QWidget *context) { contexts.append(context); };
    SettingsDialog *dialog = open(SettingsSection::profile);
    auto *page = qobject_cast<ProfilePage *>(dialog->screen()->page());
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->writeFeedbackButton(), nullptr);
    EXPECT_EQ(page->writeFeedbackButton()->label(), QStringLiteral("Write"));
    QTest::mouseClick(page->writeFeedbackButton(), Qt::LeftButton);
    ASSERT_EQ(contexts.size(), 1);
    // The widget must lie in the settings dialog's window, or the feedback dialog would open
    // somewhere else.
    EXPECT_EQ(contexts.first()->window(), dialog->window());
}

TEST_F(SettingsWindowTest, ThemeCardsStoreTheirChoice)
{
    SettingsDialog *dialog = open();
    auto *page = qobject_cast<AppearancePage *>(dialog->screen()->page());
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->themeCards().size(), 5) << "no custom card before a palette is saved";
    // Asks the page for its cards on each call and keeps none, because saving a palette changes
    // the list.
    const auto card = [page](const QString &id) -> ui::ThemeOptionCard * {
        for (ui::ThemeOptionCard *c : page->themeCards())
            if (c->palette().id == id)
                return c;
        return nullptr;
    };
    // The default record names no theme, and "dunkel" is the card that is shown as chosen then.
    EXPECT_TRUE(card(QStringLiteral("dunkel"))->isSelected());
    QTest::mouseClick(card(QStringLiteral("papier")), Qt::LeftButton);
    EXPECT_EQ(m_harness.stored.themeId, QStringLiteral("papier"));
    EXPECT_FALSE(m_harness.stored.darkMode);
    EXPECT_TRUE(card(QStringLiteral("papier"))->isSelected());
    EXPECT_FALSE(card(QStringLiteral("dunkel"))->isSelected());

    // A saved palette adds the selected sixth card.
    page->editor()->save();
    ASSERT_EQ(page->themeCards().size(), 6);
    EXPECT_TRUE(page->themeCards().last()->palette().isCustom);
    EXPECT_TRUE(page->themeCards().last()->isSelected());
    // The flag was false after choosing "papier", so saving the editor's palette has set it again.
    EXPECT_TRUE(m_harness.stored.darkMode);

    // A failing save keeps the record and says so on the page.
    m_harness.failing = true;
    QTest::mouseClick(card(QStringLiteral("hell")), Qt::LeftButton);
    // The click on "hell" changed neither the record nor the selection: the cards follow what was
    // saved, not what was clicked.
    EXPECT_EQ(m_harness.stored.themeId, QStringLiteral("eigenes"));
    EXPECT_TRUE(page->themeCards().last()->isSelected());
    EXPECT_TRUE(page->saveNotice()->isVisible());
}

class ShortcutRecordingTest : public SettingsWindowTest
{
protected:
    // Opens the dialog at the shortcuts page; null if another page is shown.
    ShortcutsPage *openShortcuts()
    {
        SettingsDialog *dialog = open(SettingsSection::shortcuts);
        m_dialog = dialog;
        return qobject_cast<ShortcutsPage *>(dialog->screen()->page());
    }

    QPointer<SettingsDialog> m_dialog;
};

TEST_F(ShortcutRecordingTest, EscapeCancelsTheRecordingOnlyThenClosesTheDialog)
{
    ShortcutsPage *page = openShortcuts();
    ASSERT_NE(page, nullptr);
    ShortcutRow *row = page->row(QStringLiteral("global.search"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(row->recorder().isRecording());
    // The row needs the focus while recording, or the keys pressed next would go elsewhere.
    EXPECT_EQ(QApplication::focusWidget(), row);
    // Shift alone changes nothing; Tab is a key like any other while recording.
    QTest::keyPress(row, Qt::Key_Shift);
    QTest::keyRelease(row, Qt::Key_Shift);
    EXPECT_TRUE(row->recorder().isRecording());
    EXPECT_FALSE(row->recorder().pending().has_value());
    // While recording, the row uses up Escape itself. It must not reach the dialog, which would
    // close and take the page with it.
    QTest::keyClick(row, Qt::Key_Escape);
    EXPECT_FALSE(row->recorder().isRecording());
    EXPECT_TRUE(isOpen());
    EXPECT_EQ(m_harness.writes, 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(isOpen());
}

TEST_F(ShortcutRecordingTest, TabReachesARowAndEnterRecordsWithIt)
{
    ShortcutsPage *page = openShortcuts();
    ShortcutRow *row = page->row(QStringLiteral("global.search"));
    ASSERT_NE(row, nullptr);
    // The limit of 20 keeps the loop from running on if Tab never reaches the row; the assertion
    // after it then reports that.
    for (int i = 0; i < 20 && QApplication::focusWidget() != row; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), row);
    QTest::keyClick(row, Qt::Key_Return);
    ASSERT_TRUE(row->recorder().isRecording());
    // Tab is recorded like any other key: Ctrl+Tab becomes the search key.
    QTest::keyClick(row, Qt::Key_Tab, Qt::ControlModifier);
    // Nothing had to be confirmed: the shortcut was stored as soon as the key was pressed, unlike
    // the swap in the next test.
    EXPECT_FALSE(row->recorder().isRecording());
    const ui::ShortcutBinding stored
        = m_harness.bindings.value().value(QStringLiteral("global.search"));
    // Qt's control modifier is recorded as the binding's meta flag. The binding is read from the
    // harness, so the check also covers the way from the page through the record.
    EXPECT_TRUE(stored.meta);
    EXPECT_EQ(stored.label, QStringLiteral("Tab"));
    EXPECT_TRUE(isOpen());
}

TEST_F(ShortcutRecordingTest, ASwapWithEnterStoresBothOverrides)
{
    ShortcutsPage *page = openShortcuts();
    page->selectScope(model::ShortcutScope::brainstorm);
    ShortcutRow *copy = page->row(QStringLiteral("brainstorm.copy"));
    ASSERT_NE(copy, nullptr);
    // Copied before the swap, because the row's state shows the new keys afterwards.
    const ui::ShortcutBinding copyKeys = copy->state().binding;
    QTest::mouseClick(copy, Qt::LeftButton);
    // Ctrl+V is the paste key: a pending swap, nothing stored yet.
    QTest::keyClick(copy, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(copy->recorder().pending().has_value());
    ASSERT_EQ(copy->recorder().conflicts().size(), 1);
    EXPECT_EQ(
        copy->recorder().conflicts().first().label, QStringLiteral("Paste at cursor position"));
    // A conflict only proposes the swap. Both shortcuts stay as they are until Enter confirms it.
    EXPECT_EQ(m_harness.writes, 0);
    QTest::keyClick(copy, Qt::Key_Return);
    EXPECT_FALSE(copy->recorder().isRecording());
    const ui::ShortcutBindings active = m_harness.bindings.value();
    const ui::ShortcutBinding pasteKeys = active.value(QStringLiteral("brainstorm.paste"));
    // Paste has taken over the keys copy had before. Both now differ from their defaults, so both
    // need an override of their own.
    EXPECT_TRUE(ui::bindingEquals(pasteKeys, copyKeys));
    EXPECT_TRUE(m_harness.stored.shortcutOverrides.contains(QStringLiteral("brainstorm.copy")));
    EXPECT_TRUE(m_harness.stored.shortcutOverrides.contains(QStringLiteral("brainstorm.paste")));
    // The rows follow the record: both changed, the reset buttons shown, "Reset all" active.
    copy = page->row(QStringLiteral("brainstorm.copy"));
    EXPECT_TRUE(copy->state().overridden);
    // isHidden asks only about the button itself, so it does not matter whether the row is in
    // view.
    EXPECT_FALSE(copy->resetButton()->isHidden());
    EXPECT_TRUE(page->resetAllButton()->isActive());
    // The dialog keeps the keys: Escape closes it now.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(isOpen());
}

TEST_F(ShortcutRecordingTest, SearchListsEveryScopeAndATabClearsIt)
{
    ShortcutsPage *page = openShortcuts();
    // Blanks around the text and capitals must make no difference to the search.
    QTest::keyClicks(page->searchField()->lineEdit(), QStringLiteral("  UNDO "));
    QStringList ids;
    for (ShortcutRow *row : page->rows()) {
        ids << row->def().id;
        EXPECT_TRUE(row->state().searching);
    }
    // Found in three scopes at once and listed scope by scope, although only one scope was
    // selected before.
    EXPECT_EQ(ids,
        (QStringList {QStringLiteral("home.undo"), QStringLiteral("brainstorm.undo"),
            QStringLiteral("tasks.undo")}));
    // Results from several scopes belong to no single tab, so none may look selected during a
    // search.
    for (ScopeTab *tab : page->tabs())
        EXPECT_FALSE(tab->isHighlighted());
    // The second tab is the home scope. Clicking it ends the search, so the text typed next starts
    // in an empty field.
    QTest::mouseClick(page->tabs().at(1), Qt::LeftButton);
    EXPECT_TRUE(page->searchField()->text().isEmpty());
    EXPECT_EQ(page->selectedScope(), model::ShortcutScope::home);
    EXPECT_TRUE(page->tabs().at(1)->isHighlighted());
    QTest::keyClicks(page->searchField()->lineEdit(), QStringLiteral("zzz"));
    EXPECT_TRUE(page->rows().isEmpty());
    EXPECT_EQ(page->emptyText(), QStringLiteral("No shortcut matches “zzz”."));
}

} // namespace
} // namespace tav::settings
