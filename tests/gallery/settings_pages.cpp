// Gallery pages of the settings window (dialog and route page, each section and its states)
// and of the quick switcher's panel.

#include "../settings/settings_test_support.h"

#include "gallery.h"
#include "settings/logic/quick_search_state.h"
#include "settings/pages/appearance_page.h"
#include "settings/pages/shortcut_row.h"
#include "settings/pages/shortcuts_page.h"
#include "settings/switcher/quick_switcher.h"
#include "settings/window/settings_dialog.h"
#include "settings/window/settings_page.h"
#include "settings/window/settings_screen.h"
#include "ui/inputs/search_field.h"
#include "ui/shortcuts/shortcut_binding.h"
#include "ui/theme/theme_palette.h"
#include "ui/theme/view_context.h"
#include "ui/theme_editor/custom_theme_editor.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

using namespace tav;
using namespace tav::settings;
using tav::settings::test::SettingsHarness;

namespace {

// The window behind the dialog, under its black barrier at 55 %.
class Backdrop : public QWidget
{
public:
    Backdrop() = default;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), ui::appThemeOf(this).palette.page);
        // An alpha of 140 out of 255 is 0.549, the 55 % of the barrier.
        painter.fillRect(rect(), QColor(0, 0, 0, 140));
    }
    void resizeEvent(QResizeEvent *) override
    {
        // Direct children only: the dialog fills the window, while the widgets inside it keep the
        // places its own layouts give them. A child added after the resize event keeps its old
        // geometry until the next one.
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            child->setGeometry(rect());
    }
};

// Harnesses live as long as the gallery run: the pages read them until the end.
SettingsHarness &newHarness()
{
    // A new harness for each call, so every page starts from fresh settings in both themes and
    // what one page changes does not show in another.
    return *new SettingsHarness;
}

// Opens the dialog at a section over the backdrop. The prepare function runs at once, before the
// window is shown, so whatever depends on the finished layout has to be put off to the event loop.
// Settings are changed on the harness before this call, so that the dialog is built with them.
QWidget *dialogAt(SettingsHarness &harness, model::SettingsSection section,
    const std::function<void(SettingsScreen &)> &prepare = {})
{
    auto *backdrop = new Backdrop;
    auto *dialog = new SettingsDialog(
        section, harness.services, [] {}, backdrop);
    backdrop->resize(1280, 800);
    if (prepare)
        prepare(*dialog->screen());
    return backdrop;
}

// The flags go by position; the second one is Ctrl.
ui::ShortcutBinding ctrl(quint32 usage)
{
    return ui::defaultBinding(usage, ui::ModifierFlags {false, true, false, false});
}

// USB HID usages: keyboard page 7 in the upper half, the key's code in the lower. The letters
// start with A at 4, so B is 5 and C is 6.
constexpr quint32 kKeyC = 0x70006;
constexpr quint32 kKeyB = 0x70005;

} // namespace

// The custom palette saved and selected, with an accent that is none of the swatches.
GALLERY_PAGE(settings_appearance, 1280, 800)
{
    SettingsHarness &h = newHarness();
    h.settings.saveCustomTheme(
        QColor(0x14, 0x1E, 0x1B), QColor(0x22, 0x33, 0x2E), QColor(0xE8, 0xF3, 0xEF));
    // Alpha comes first: FF for opaque, then red 22, green D3 and blue EE.
    h.settings.setAccentColor(0xFF22D3EE);
    return dialogAt(h, model::SettingsSection::appearance);
}

// A preset chosen (Nord): its card carries the mark; no custom card without a stored palette.
GALLERY_PAGE(settings_appearance_preset, 1280, 800)
{
    SettingsHarness &h = newHarness();
    // The second argument asks for the dark palette, whichever theme the gallery is drawing at the
    // time.
    h.settings.selectThemePreset(ui::presetPalette(QStringLiteral("nord"), true));
    h.settings.setAccentColor(0xFF10B981);
    return dialogAt(h, model::SettingsSection::appearance);
}

// Colours that read badly, and a save that failed.
GALLERY_PAGE(settings_custom_editor_failing, 1280, 800)
{
    SettingsHarness &h = newHarness();
    return dialogAt(h, model::SettingsSection::appearance, [](SettingsScreen &screen) {
        // The cast is unchecked: it holds because the dialog was opened at the appearance section.
        // The shortcut pages below rely on the same match between section and type.
        auto *page = static_cast<AppearancePage *>(screen.page());
        // Three greys close together. The third has a contrast of about 1.9 to 1 against the first
        // and 1.6 against the second, far below the 4.5 that WCAG asks of normal text.
        page->editor()->setColors(
            {QColor(0x30, 0x30, 0x30), QColor(0x3A, 0x3A, 0x3A), QColor(0x5A, 0x5A, 0x5A)});
        // Puts the message up directly; no save is tried here.
        page->showSaveFailure(QStringLiteral("disk full"));
        // The editor in view, once the page is laid out.
        QTimer::singleShot(0, page, [page] {
            // Before the layout the bar's range may still be empty, and setting its maximum would
            // scroll nowhere. With the page as the timer's context, the call is dropped if the
            // page is deleted first.
            page->scrollArea()->verticalScrollBar()->setValue(
                page->scrollArea()->verticalScrollBar()->maximum());
        });
    });
}

GALLERY_PAGE(settings_profile, 1280, 800)
{
    SettingsHarness &h = newHarness();
    // Signs in before the dialog is built, so that the section opens with an account.
    h.signIn();
    return dialogAt(h, model::SettingsSection::profile);
}

// Overridden (accent), assigned twice (amber) and a pending swap.
GALLERY_PAGE(settings_shortcuts, 1280, 800)
{
    SettingsHarness &h = newHarness();
    // The search on Ctrl+C clashes with the copies; the sidebar on Ctrl+B is only changed.
    h.settings.setShortcutBinding(QStringLiteral("global.search"), ctrl(kKeyC));
    h.settings.setShortcutBinding(QStringLiteral("global.sidebarToggle"), ctrl(kKeyB));
    return dialogAt(h, model::SettingsSection::shortcuts, [](SettingsScreen &screen) {
        auto *page = static_cast<ShortcutsPage *>(screen.page());
        // The scope is switched before the row is fetched, because the paste row belongs to the
        // brainstorm shortcuts.
        page->selectScope(model::ShortcutScope::brainstorm);
        ShortcutRow *row = page->row(QStringLiteral("brainstorm.paste"));
        row->startShortcutRecording();
        // The key press is made by hand and given straight to the recorder, so the row needs
        // neither focus nor a shown window. Nothing afterwards confirms or cancels, which leaves
        // the swap pending in the picture.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, QStringLiteral("z"));
        row->handleRecorderKey(&press);
    });
}

// A row waiting for its keys.
GALLERY_PAGE(settings_shortcuts_recording, 1280, 800)
{
    SettingsHarness &h = newHarness();
    h.settings.setShortcutBinding(QStringLiteral("global.sidebarToggle"), ctrl(kKeyB));
    return dialogAt(h, model::SettingsSection::shortcuts, [](SettingsScreen &screen) {
        auto *page = static_cast<ShortcutsPage *>(screen.page());
        // No key follows, so the row stays in its recording state.
        page->row(QStringLiteral("global.search"))->startShortcutRecording();
    });
}

GALLERY_PAGE(settings_shortcuts_search, 1280, 800)
{
    SettingsHarness &h = newHarness();
    return dialogAt(h, model::SettingsSection::shortcuts, [](SettingsScreen &screen) {
        // Capitals and outer spaces are part of the text, so the picture also shows how the search
        // treats them.
        static_cast<ShortcutsPage *>(screen.page())
            ->searchField()
            ->setText(QStringLiteral(" UNDO "));
    });
}

GALLERY_PAGE(settings_route_page, 1280, 800)
{
    SettingsHarness &h = newHarness();
    // The page stands alone, without a backdrop or dialog; the test gives it its size.
    return new SettingsRoutePage(h.services);
}

namespace {

// Sample data for the index. "road" occurs in six names, whatever the case: three brainstorms, the
// board, the folder and the team space, but not in "Personal". The recents page refers to k1 and
// b2 by id.
SearchSources switcherSources()
{
    SearchSources s;
    model::Space personal;
    personal.id = QStringLiteral("personal");
    personal.name = QStringLiteral("Personal");
    personal.isPersonal = true;
    model::Space team;
    team.id = QStringLiteral("team");
    team.name = QStringLiteral("Road crew");
    // Three default members: only their number is set.
    team.members = QList<model::SpaceMember>(3);
    s.spaces = {personal, team};
    const auto brainstorm = [](const char *id, const char *name, const char *space) {
        model::Brainstorm b;
        b.id = QString::fromLatin1(id);
        b.name = QString::fromUtf8(name);
        b.spaceId = QString::fromLatin1(space);
        return b;
    };
    // The word starts the first name and stands further in in the other two; the third is also a
    // long one.
    s.brainstorms
        = {brainstorm("b1", "Roadmap ideas", "team"), brainstorm("b2", "Q3 road trip", "personal"),
            brainstorm("b3", "Side roads and detours for the long summer tour", "personal")};
    model::Board board;
    board.id = QStringLiteral("k1");
    board.name = QStringLiteral("Roadmap");
    board.spaceId = QStringLiteral("team");
    s.boards = {board};
    model::Folder folder;
    folder.id = QStringLiteral("f1");
    folder.name = QStringLiteral("Roadworks");
    folder.area = QStringLiteral("board");
    s.folders = {folder};
    return s;
}

// The top bar's field in a window of the page colour, its panel open with the text typed.
QWidget *switcherPage(const QString &text, const QList<RecentItem> &recents = {})
{
    auto *window = new QWidget;
    // A plain widget fills its background with the palette's window colour only when this is on.
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, ui::appThemeOf(window).palette.page);
    window->setPalette(palette);
    window->resize(760, 520);
    // The recents as stored JSON. A board k1 and a brainstorm b2 give
    // [{"kind":"board","id":"k1"},{"kind":"brainstorm","id":"b2"}]. Ids go in unescaped, so they
    // must hold no quotes or backslashes, and any kind but board is written as a brainstorm.
    QString stored;
    if (!recents.isEmpty()) {
        stored = QStringLiteral("[");
        for (const RecentItem &r : recents)
            stored += QStringLiteral("{\"kind\":\"%1\",\"id\":\"%2\"},")
                          .arg(r.kind == model::HitKind::board ? QStringLiteral("board")
                                                               : QStringLiteral("brainstorm"),
                              r.id);
        // Drops the comma after the last entry; the list is not empty here, so there is one.
        stored.chop(1);
        stored += QStringLiteral("]");
    }
    // The text is captured by value because the reader outlives this function. The writer discards
    // what it is given, so the recents stay as passed in.
    auto *state = new QuickSearchState(new SearchIndexNotifier([] { return switcherSources(); }),
        new RecentsNotifier({[stored]() -> std::optional<QString> {
                                 // An empty text stands for nothing stored at all, not for an
                                 // empty list.
                                 if (stored.isEmpty())
                                     return std::nullopt;
                                 return stored;
                             },
            [](const QString &) {}}),
        window);
    // Static because the switcher takes it by reference and outlives this call; nothing here
    // changes its value.
    static Notifier<int> requests;
    auto *switcher = new QuickSwitcher(*state, requests, {}, window);
    // Centred: 140 px on the left, 480 for the field, 140 left over of 760.
    switcher->setGeometry(140, 9, 480, 34);
    switcher->field()->setText(text);
    switcher->showSearchResults();
    // Moves the mark off its starting row, but only with a typed text and a second row to go to.
    if (!text.isEmpty() && switcher->selectableRowCount() > 1)
        switcher->moveSearchSelection(1);
    return window;
}

} // namespace

GALLERY_PAGE(switcher_results, 760, 520)
{
    return switcherPage(QStringLiteral("road"));
}

GALLERY_PAGE(switcher_no_results, 760, 520)
{
    // None of the sample names contains this text.
    return switcherPage(QStringLiteral("Moon base"));
}

GALLERY_PAGE(switcher_recent, 760, 520)
{
    // Both ids exist in the sample data: the board "Roadmap" and the brainstorm "Q3 road trip".
    return switcherPage(QString(),
        {{QStringLiteral("k1"), model::HitKind::board},
            {QStringLiteral("b2"), model::HitKind::brainstorm}});
}

GALLERY_PAGE(switcher_empty, 760, 520)
{
    // Neither text nor recents: the panel opens with nothing to list from either.
    return switcherPage(QString());
}
