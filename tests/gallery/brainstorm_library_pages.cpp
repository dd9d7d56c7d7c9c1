// The brainstorm library: the tree with nested and collapsed folders, with a filter, with a
// drag over a gap and over a folder, hovered rows and presence badges, the drag cards, the
// three menus and the dialogs.

#include "gallery.h"
#include "picture_row.h"

#include "base/clock.h"
#include "brainstorm/library/brainstorm_tree.h"
#include "brainstorm/library/library_dialogs.h"
#include "brainstorm/library/library_menus.h"
#include "brainstorm/library/library_rows.h"
#include "model/repositories/collapsed_folders_notifier.h"
#include "model/repositories/profile_storage.h"
#include "model/repositories/stores.h"
#include "store/zell.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/view_context.h"

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

using namespace tav;

// One profile for every page, with a few folders and brainstorms.
model::Stores &libraryStores()
{
    // These statics are separate from those of the board pages: another folder, engine and
    // profile. They are declared before stores because its initialiser uses them.
    static QTemporaryDir dir;
    static store::Zell engine;
    static FakeClock clock(DateTime::local(2026, 12, 16, 9, 0));
    static model::Stores *stores = [] {
        ::setenv("TAVRINO_DATA_DIR", dir.path().toUtf8().constData(), 1);
        // Static for the same reason as the engine: the stores returned from here go on using the
        // open profile after the lambda has ended.
        static model::ProfileStorage profiles(engine);
        profiles.open(QStringLiteral("1000"));
        auto *s = new model::Stores(engine, clock);
        // A null parent puts the folder at the top level. Clients names Work as its parent, which
        // gives the tree its one nested folder.
        const auto folder = [s](const char *id, const char *name, std::optional<QString> parent) {
            model::Folder f;
            f.id = id;
            f.name = name;
            f.parentFolderId = std::move(parent);
            f.spaceId = QStringLiteral("personal");
            s->folderRepository().put(f);
        };
        folder("work", "Work", std::nullopt);
        folder("clients", "Clients", QString("work"));
        folder("archive", "Archive", std::nullopt);
        folder("home", "Home", std::nullopt);
        int order = 10;
        const auto brainstorm
            = [s, &order](const char *id, const char *name, std::optional<QString> folderId) {
                  model::Brainstorm b;
                  b.id = id;
                  b.name = name;
                  b.folderId = std::move(folderId);
                  // Raises the shared counter first and stores the result: it starts at 10, so b1
                  // gets 20, b2 gets 30 and b7 gets 80. The order runs across folders, so siblings
                  // keep the sequence of the calls below.
                  b.order = order += 10;
                  b.spaceId = QStringLiteral("personal");
                  s->brainstormRepository().put(b);
              };
        brainstorm("b1", "Product ideas", QString("work"));
        brainstorm("b2", "Roadmap 2027", QString("work"));
        brainstorm("b3", "Acme kickoff", QString("clients"));
        brainstorm("b4", "Old ideas from a very long meeting", QString("archive"));
        brainstorm("b5", "Garden plan", QString("home"));
        brainstorm("b6", "Reading list", std::nullopt);
        brainstorm("b7", "Holiday ideas", std::nullopt);
        s->raiseStorageRevision();
        // The selected brainstorm lies in Work, which stays open, so its row can be seen. Only
        // Archive is collapsed, which hides b4 as long as no filter is set.
        s->setSelectedBrainstormId(QStringLiteral("b2"));
        model::CollapsedFoldersNotifier::of(*s).saveCollapsedFolders({"archive"});
        return s;
    }();
    return *stores;
}

// The tree on the sidebar's panel colour.
class TreeHost : public QWidget
{
public:
    explicit TreeHost(const QString &filter)
    {
        // The pointer left over from other pages would hover a row.
        QCursor::setPos(-1000, -1000);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(8, 8, 8, 8);
        // The host owns the tree as its child; the public pointer only lends it to the pages and
        // is valid as long as the host.
        tree = new brainstorm::BrainstormTree(libraryStores(), {}, this);
        tree->setFilter(filter);
        column->addWidget(tree);
        column->addStretch(1);
    }
    brainstorm::BrainstormTree *tree;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), ui::appThemeOf(this).palette.bar);
    }
};

// Shows a drag of the payload hovering the row.
template <typename Row> void hoverDrag(QWidget *host, const QString &name, const QString &payload)
{
    // Runs pending events first, so that rows the tree creates later than its constructor exist
    // before they are searched for.
    QCoreApplication::processEvents();
    for (Row *row : host->findChildren<Row *>(name)) {
        // Tests isHidden rather than isVisible: the page has not been shown yet, so no row is
        // visible, but only rows hidden on purpose count as hidden. Several rows can share a name;
        // the first one not hidden gets the event.
        if (row->isHidden())
            continue;
        // The event does not own the data, so it is kept here until sendEvent has returned. No
        // leave or drop follows, which is why the row keeps its drag look for the picture.
        std::unique_ptr<QMimeData> data(brainstorm::libraryDragData(payload));
        QDragEnterEvent enter(
            row->rect().center(), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(row, &enter);
        return;
    }
}

// Finds the row in the same way as hoverDrag, but returns null when none matches. Callers have to
// allow for that: hover ignores null, and the drag card page tests the pointer.
template <typename Row> Row *findRow(QWidget *host, const QString &name)
{
    QCoreApplication::processEvents();
    for (Row *row : host->findChildren<Row *>(name))
        if (!row->isHidden())
            return row;
    return nullptr;
}

void hover(QWidget *row)
{
    if (!row)
        return;
    // The same point serves as local, window and global position. The event can live on the stack
    // because sendEvent delivers it before returning.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(row, &enter);
}

// A tree that is never shown, for the dialogs opened from it; it lives as long as the process.
brainstorm::BrainstormTree &hiddenTree()
{
    // Created on first use and shared by the dialog and menu pages; it is never deleted, so
    // dialogs may refer to it for as long as they like.
    static auto *tree = new brainstorm::BrainstormTree(libraryStores(), {});
    return *tree;
}

} // namespace

GALLERY_PAGE(library_tree, 280, 520)
{
    return new TreeHost(QString());
}

GALLERY_PAGE(library_tree_filter, 280, 420)
{
    // The spaces are deliberate input: "Product ideas" and "Holiday ideas" contain "idea" but not
    // " idea " with a space on both sides, so they match only if the filter is trimmed.
    return new TreeHost(QStringLiteral(" idea "));
}

GALLERY_PAGE(library_drag_over_gap, 280, 520)
{
    auto *host = new TreeHost(QString());
    // The gaps of the Work folder: the second lies between its two brainstorms.
    int seen = 0;
    for (auto *gap : host->tree->findChildren<brainstorm::BrainstormDropGap *>()) {
        // The counter moves only for gaps of Work, because the first test skips the rest before
        // seen++ is reached. The first such gap sees 0 and is skipped, the second sees 1 and gets
        // the drag, and later ones see 2 or more.
        if (gap->row().gapFolderId != QString("work") || seen++ != 1)
            continue;
        // A plain id stands for a brainstorm, while a folder is written with the prefix "folder:",
        // as in the page below. b6 comes from the top level, so this drag would move it into Work.
        std::unique_ptr<QMimeData> data(brainstorm::libraryDragData("b6"));
        QDragEnterEvent enter(
            QPoint(2, 2), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(gap, &enter);
    }
    return host;
}

GALLERY_PAGE(library_drag_over_folder, 280, 520)
{
    auto *host = new TreeHost(QString());
    // Both targets get an enter event and neither a leave, so the two highlights appear in one
    // picture although a real drag is over one target at a time. Clients suits the drop-out zone
    // because it is nested in Work.
    hoverDrag<brainstorm::BrainstormFolderRow>(host, "folderRow:home", "b6");
    hoverDrag<brainstorm::FolderDropOutZone>(host, "dropOutZone", "folder:clients");
    return host;
}

GALLERY_PAGE(library_new_brainstorm_dialog, 380, 200)
{
    return brainstorm::openNewBrainstormDialog(nullptr, libraryStores(), std::nullopt);
}

GALLERY_PAGE(library_folder_dialog, 380, 200)
{
    brainstorm::BrainstormTree *tree = &hiddenTree();
    // Copied out of the repository. The lookup is dereferenced unchecked here and on the pages
    // below, so the ids used must stay among the seeded ones.
    model::Folder work = *libraryStores().folderRepository().find("work");
    auto *dialog = brainstorm::openFolderDialog(*tree, work, std::nullopt);
    return dialog;
}

GALLERY_PAGE(library_delete_folder_dialog, 380, 200)
{
    brainstorm::BrainstormTree *tree = &hiddenTree();
    // Work is not empty: it holds b1, b2 and the folder Clients, so the question is asked for a
    // folder with contents.
    auto *dialog
        = brainstorm::confirmDeleteFolder(*tree, *libraryStores().folderRepository().find("work"));
    return dialog;
}

GALLERY_PAGE(library_delete_brainstorm_dialog, 380, 180)
{
    brainstorm::BrainstormTree *tree = &hiddenTree();
    auto *dialog = brainstorm::confirmDeleteBrainstorm(*tree,
        *libraryStores().brainstormRepository().find("b1"), libraryStores().brainstorms().value());
    return dialog;
}

GALLERY_PAGE(library_tree_hover_presence, 280, 520)
{
    auto *host = new TreeHost(QString());
    const QList<brainstorm::CoViewer> team {{"u1", "Ann", QColor(0xFF3B82F6)},
        {"u2", "Bo", QColor(0xFFF97316)}, {"u3", "Cy", QColor(0xFF22C55E)},
        {"u4", "Di", QColor(0xFFEC4899)}};
    // Gives rows one, two and four viewers: b1 has Ann, b2 has Ann and Bo, b7 the whole team. For
    // b6, mid(1, 2) starts at the second entry and yields Bo and Cy.
    host->tree->setPresence(
        {{"b1", team.mid(0, 1)}, {"b2", team.mid(0, 2)}, {"b7", team}, {"b6", team.mid(1, 2)}});
    hover(findRow<brainstorm::BrainstormFolderRow>(host, "folderRow:home"));
    // This row has viewers as well, so it shows how badges and the hover look share one row, while
    // the folder above is hovered without badges.
    hover(findRow<brainstorm::BrainstormRow>(host, "brainstormRow:b6"));
    return host;
}

GALLERY_PAGE(library_drag_cards, 560, 160)
{
    auto *pictures = new gallery::PictureRow(gallery::PictureRow::Ground::bar);
    // Rows of a tree that only lends them its theme.
    auto *host = new TreeHost(QString());
    host->setParent(pictures);
    // Keeps the tree out of the picture. Its rows do not count as hidden themselves when only
    // their parent is, so findRow below still finds them.
    host->hide();
    QPoint hotSpot;
    if (auto *row = findRow<brainstorm::BrainstormRow>(host, "brainstormRow:b1"))
        pictures->add(row->dragCard(hotSpot));
    if (auto *row = findRow<brainstorm::BrainstormFolderRow>(host, "folderRow:clients"))
        pictures->add(row->dragCard(hotSpot));
    return pictures;
}

GALLERY_PAGE(library_menus, 720, 400)
{
    auto *pictures = new gallery::PictureRow(gallery::PictureRow::Ground::bar);
    brainstorm::BrainstormTree &tree = hiddenTree();
    model::Stores &stores = libraryStores();
    const model::Folder work = *stores.folderRepository().find("work");
    // Away from the pointer, so that no entry shows hovered.
    const QPoint at(600, 500);
    pictures->add(gallery::grabMenu(brainstorm::showBrainstormContextMenu(tree, work, at)));
    // The same menu for the same folder with the last argument set to true, so the two variants
    // stand side by side.
    pictures->add(gallery::grabMenu(brainstorm::showBrainstormContextMenu(tree, work, at, true)));
    pictures->add(gallery::grabMenu(brainstorm::showBrainstormRowMenu(
        tree, *stores.brainstormRepository().find("b1"), &tree, at)));
    // Never shown; it only lends the menu a position and size to open at. It lives until the end
    // of this function, so the picture has to be taken before then, as grabMenu does here.
    QWidget button;
    button.setGeometry(QRect(at, QSize(60, 24)));
    pictures->add(gallery::grabMenu(brainstorm::showBrainstormNewMenu(tree, &button)));
    return pictures;
}

GALLERY_PAGE(library_rename_brainstorm_dialog, 380, 200)
{
    // The dialog itself is the page, without a host around it. It belongs to the shared hidden
    // tree's data, so a name saved in it would change b1 on the other library pages too.
    return brainstorm::openRenameBrainstormDialog(
        hiddenTree(), *libraryStores().brainstormRepository().find("b1"));
}
