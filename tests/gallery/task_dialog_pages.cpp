// The task dialog with every section (labels, an overdue date, priority, description, two
// checklists, comments with mentions and the suggestions open), its editors open, a task
// without comments, and the label picker: its list, "No labels yet", "Nothing found" and the
// label editor for a new and an existing label.

#include "gallery.h"
#include "picture_row.h"

#include "base/clock.h"
#include "boards/details/checklist_view.h"
#include "boards/details/comments_panel.h"
#include "boards/details/label_picker.h"
#include "boards/details/task_detail_dialog.h"
#include "model/repositories/profile_storage.h"
#include "model/repositories/stores.h"
#include "store/zell.h"
#include "ui/inputs/search_field.h"
#include "ui/theme/view_context.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

using namespace tav;

// Shows the task dialog and the label picker in fixed states, all fed from one seeded store. The
// first call of taskStores() fills that store, and later calls return the same instance, so the
// pages share its space, board, labels and two tasks. dialogOf() joins the store, a task id and
// the hooks into a dialog of fixed size. A page then calls methods of the widget to open editors,
// type text or open a menu, and last wraps it with onPage(); only the add menu page returns a
// picture row instead.
model::Stores &taskStores()
{
    // These statics are built from top to bottom on the first call, so the directory, the engine
    // and the clock exist before the lambda that uses them. They are destroyed in reverse order,
    // which removes the directory only after the engine is gone.
    static QTemporaryDir dir;
    static store::Zell engine;
    // A set time keeps the pictures independent of the day they are taken. It is two days after
    // the deadline of the full task, which is what makes that date overdue.
    static FakeClock clock(DateTime::local(2026, 12, 16, 9, 0));
    static model::Stores *stores = [] {
        ::setenv("TAVRINO_DATA_DIR", dir.path().toUtf8().constData(), 1);
        // The data directory variable is set before this point, so code that reads it from here on
        // finds the temporary directory. The object is static because it has to outlive the
        // lambda.
        static model::ProfileStorage profiles(engine);
        profiles.open(QStringLiteral("1002"));
        auto *s = new model::Stores(engine, clock);
        model::Space team;
        team.id = "team";
        team.name = "Studio";
        // The ids are what comments and mentions below refer to. Mia, Max and Mila share their
        // first letter, which gives the mention suggestions similar names to tell apart.
        team.members = {{"u-ann", "Ann Stone", "ann@studio.test", "owner", false, std::nullopt},
            {"u-mia", "Mia Stone", "mia@studio.test", "editor", false, std::nullopt},
            {"u-max", "Max Roe", "max@studio.test", "editor", false, std::nullopt},
            {"u-mila", "Mila Berg", "mila@studio.test", "editor", false, std::nullopt}};
        s->spaceRepository().put(team);
        model::Board b;
        b.id = "b";
        b.name = "Launch";
        b.spaceId = QStringLiteral("team");
        b.columns = {{"todo", "todo", 0, 0, -1}, {"doing", "in Progress", 1, 0, -1}};
        s->boardRepository().put(b);
        const auto label = [s](const char *id, const char *name, qint64 index, qint64 value,
                               std::optional<QString> board) {
            s->tagRepository().put(model::Tag {id, name, index, value, std::move(board)});
        };
        // The indexes differ from the order of insertion: sorted by index the labels run
        // Copywriting, Design, Backend, Later, Urgent.
        label("l-urgent", "Urgent", 5, -1, QString("b"));
        label("l-design", "Design", 1, -1, QString("b"));
        label("l-backend", "Backend", 2, -1, std::nullopt);
        // The literal is too large for a signed int, so it is unsigned and reaches the qint64 as a
        // positive number, which cannot be mistaken for the -1 of the other labels.
        label("l-copy", "Copywriting", 0, 0xFFF472B6, QString("b"));
        label("l-later", "Later", 3, -1, QString("b"));

        model::Task full;
        full.id = "full";
        full.title = "Prepare the launch page";
        full.boardId = "b";
        full.columnId = "doing";
        full.priority = "high";
        full.createdAt = DateTime::local(2026, 12, 1, 10, 0);
        full.deadline = DateTime::local(2026, 12, 14);
        // No label with the id "gone" is stored, so the dialog also meets a tag that it cannot
        // resolve.
        full.tags = {"l-urgent", "l-design", "l-backend", "gone"};
        full.description = QStringLiteral(
            "Hero section, pricing table and the sign-up form.\nCopy is in the shared folder; "
            "screenshots follow from design.");
        // The first list is complete with 3 of 3 items done, the second stands at 2 of 5, so both
        // a finished and a partial progress are on show. The last item contains markup characters
        // in plain text.
        full.checklists = {
            model::Checklist {"c1", "Checklist",
                {{"i1", "Wireframe", true}, {"i2", "Review with Mia", true},
                    {"i3", "Final copy", true}}},
            model::Checklist {"c2", "Checklist 2",
                {{"i4", "Pricing table", true}, {"i5", "Sign-up form", true},
                    {"i6", "Screenshots", false}, {"i7", "Legal notice", false},
                    {"i8", "Analytics <script> tag", false}}},
        };
        // One comment is from the day before the clock's date and two are from the same day. In
        // the second, "@miami" begins like Mia's name, but the list of mentioned ids holds only
        // Max.
        full.comments = {
            model::Comment {"m1", "Draft is up, @Mia can you look at the hero?",
                DateTime::local(2026, 12, 15, 17, 30), QString("u-ann"), QString("Ann Stone"),
                {"u-mia"}},
            model::Comment {"m2",
                "Looks good. <b>Bold</b> claims need sources, @max.\n@miami is not a person.",
                DateTime::local(2026, 12, 16, 8, 5), QString("u-mia"), QString("Mia Stone"),
                {"u-max"}},
            model::Comment {"m3", "On it.", DateTime::local(2026, 12, 16, 8, 50), QString("u-max"),
                QString("Max Roe"), {}},
        };
        s->taskRepository().put(full);
        model::Task plain;
        plain.id = "plain";
        plain.title = "Order stickers";
        plain.boardId = "b";
        plain.columnId = "todo";
        plain.priority = "medium";
        plain.createdAt = DateTime::local(2026, 12, 2, 10, 0);
        s->taskRepository().put(plain);
        // Raised after the last put, so anything that reacts to the revision finds the complete
        // data.
        s->raiseStorageRevision();
        s->setCurrentAccountEmail(QStringLiteral("ann@studio.test"));
        s->setCurrentSpace(QStringLiteral("team"));
        return s;
    }();
    return *stores;
}

// Sets only the account and leaves the other hooks at their defaults. The address is that of the
// member Ann, while the account id differs from her member id.
boards::TaskDetailHooks hooks()
{
    boards::TaskDetailHooks h;
    h.account = [] {
        return std::optional<boards::CommentAccount>(
            boards::CommentAccount {"acc-ann", "Ann Stone", "ann@studio.test"});
    };
    return h;
}

// Puts the content in the top left corner with a margin of 24 on each side, so a page of 948 by
// 728 leaves 900 by 680 for it. The layout makes the content a child of the page, which then
// deletes it.
QWidget *onPage(QWidget *content)
{
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, ui::appThemeOf(page).palette.page);
    page->setPalette(palette);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->addWidget(content, 0, Qt::AlignLeft | Qt::AlignTop);
    column->addStretch(1);
    return page;
}

// The id must be one that taskStores() has seeded, "full" or "plain". The last argument is a
// callback that does nothing.
boards::TaskDetailDialog *dialogOf(const QString &taskId)
{
    auto *dialog = new boards::TaskDetailDialog(taskStores(), taskId, hooks(), [] {});
    dialog->setFixedSize(boards::TaskDetailDialog::kWidth, boards::TaskDetailDialog::kMaxHeight);
    return dialog;
}

} // namespace

GALLERY_PAGE(task_dialog, 948, 728)
{
    boards::TaskDetailDialog *dialog = dialogOf(QStringLiteral("full"));
    boards::CommentComposer *composer = dialog->commentsPanel()->composer();
    composer->setPlainText(QStringLiteral("Thanks @"));
    // Setting the text leaves the cursor at the start. It has to stand behind the "@" before the
    // mention query is updated, or there would be no mention at the cursor to suggest names for.
    composer->moveCursor(QTextCursor::End);
    dialog->commentsPanel()->updateMentionQuery();
    return onPage(dialog);
}

GALLERY_PAGE(task_dialog_editors, 948, 728)
{
    boards::TaskDetailDialog *dialog = dialogOf(QStringLiteral("full"));
    dialog->beginTitleEdit();
    dialog->beginDescriptionEdit();
    // Checklists and comments are looked up by id, so "c2" and "m3" must match the seeded task.
    dialog->checklistView(QStringLiteral("c2"))->beginTitleEdit();
    dialog->checklistView(QStringLiteral("c2"))->itemInput()->setText(QStringLiteral("Favicon"));
    dialog->commentsPanel()->commentView(QStringLiteral("m3"))->beginEdit();
    return onPage(dialog);
}

GALLERY_PAGE(task_dialog_plain, 948, 728)
{
    return onPage(dialogOf(QStringLiteral("plain")));
}

// The add menu as it opens under its chip (its priority entry enabled, members disabled).
GALLERY_PAGE(task_dialog_add_menu, 360, 240)
{
    auto *pictures = new gallery::PictureRow;
    boards::TaskDetailDialog *dialog = dialogOf(QStringLiteral("plain"));
    dialog->setParent(pictures);
    // The dialog is a child of the picture row only to share its lifetime. Hiding it explicitly
    // keeps it from appearing when the row is shown, so just the grabbed menu is seen.
    dialog->hide();
    pictures->add(gallery::grabMenu(dialog->openAddMenu()));
    return pictures;
}

GALLERY_PAGE(label_picker_list, 388, 520)
{
    return onPage(new boards::LabelPicker(
        taskStores(), {QStringLiteral("l-urgent"), QStringLiteral("l-backend")},
        QStringLiteral("b"), [](const boards::LabelChange &) {}, [] {}));
}

GALLERY_PAGE(label_picker_empty, 388, 300)
{
    // No seeded label carries the board id "other".
    return onPage(new boards::LabelPicker(
        taskStores(), {}, QStringLiteral("other"), [](const boards::LabelChange &) {}, [] {}));
}

GALLERY_PAGE(label_picker_nothing_found, 388, 300)
{
    auto *picker = new boards::LabelPicker(
        taskStores(), {}, QStringLiteral("b"), [](const boards::LabelChange &) {}, [] {});
    // None of the seeded label names contains "zebra", so the search leaves no match.
    picker->searchField()->setText(QStringLiteral("zebra"));
    return onPage(picker);
}

GALLERY_PAGE(label_picker_editor, 388, 668)
{
    auto *picker = new boards::LabelPicker(
        taskStores(), {}, QStringLiteral("b"), [](const boards::LabelChange &) {}, [] {});
    // openEdit() takes the label itself and not its id, so the label is searched for first.
    // Without a match the picker would stay on its list.
    for (const model::Tag &label : taskStores().tags().value())
        if (label.id == QLatin1String("l-design"))
            picker->openEdit(label);
    return onPage(picker);
}

GALLERY_PAGE(label_picker_new, 388, 668)
{
    auto *picker = new boards::LabelPicker(
        taskStores(), {}, QStringLiteral("b"), [](const boards::LabelChange &) {}, [] {});
    picker->openCreate();
    return onPage(picker);
}
