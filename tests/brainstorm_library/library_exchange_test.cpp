/*
 * Runs export and import the way a user starts them, from the library's menus, and checks the
 * files, the stored records, the snack bar text and the selection. A chosen entry goes from the
 * tree to LibraryExchange, which asks a dialog callback for paths and then writes or reads files.
 * The fixture builds the stores first, then the exchange, then the tree that points to it. The
 * tree does not own the exchange, so replacing one means setting it on the tree again.
 */
#include "brainstorm/library/brainstorm_tree.h"
#include "brainstorm/library/library_exchange.h"
#include "brainstorm/library/library_menus.h"
#include "model/repositories/collapsed_folders_notifier.h"
#include "operations_fixture.h"
#include "ui/notices/snack_bar.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTest>
#include <QWidgetAction>

namespace tav::brainstorm {
namespace {

using model::Brainstorm;
using model::Folder;

// The library's menus with the file exchange: the dialogs answer what the test says.
class LibraryExchangeTest : public model::testing::OperationsFixture
{
protected:
    void SetUp() override
    {
        OperationsFixture::SetUp();
        stores().folderRepository().put(folder("f", {}));
        stores().brainstormRepository().put(brainstorm("A", "f", 10));
        stores().setUsageCounter([this](const QString &key) { m_usage << key; });
        build();
        ExchangeDialogs dialogs;
        // The callbacks read the fixture's fields when they are called, so a test can set its
        // paths after SetUp. The title and the suggested name are noted for later checks.
        dialogs.pickExportPath = [this](QWidget *, const QString &title, const QString &name) {
            m_asked << title + QStringLiteral(" | ") + name;
            return m_exportPath;
        };
        dialogs.pickImportFiles = [this](QWidget *) { return m_importPaths; };
        m_exchange = std::make_unique<LibraryExchange>(
            stores(), ImageStore(m_tmp.path()), LibraryExchange::ImageStored {}, dialogs);
        m_tree = std::make_unique<BrainstormTree>(stores(),
            BrainstormTree::Callbacks {[this](const QString &id) { m_selected << id; }, {}});
        m_tree->setFileExchange(m_exchange.get());
        m_tree->resize(260, 600);
        m_tree->show();
        // Menus are opened on the tree and clicked with the mouse, so its window has to be on
        // screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_tree.get()));
    }
    void TearDown() override
    {
        // Closing one popup can leave another active, so this repeats until none is left. It runs
        // while the tree they were opened on still exists.
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        // The tree works on the fixture's stores, so it goes before the base class tears down.
        m_tree.reset();
        OperationsFixture::TearDown();
    }
    // Clicks the entry of the value in the open menu, made from these entries.
    static void choose(QMenu *menu, const QList<ui::MenuEntry> &entries, const QString &value)
    {
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (entries.at(i).value != value)
                continue;
            // Entries and menu actions are matched by index. The caller must therefore build the
            // entries with the same arguments as the open menu, or another entry gets clicked.
            auto *entry = qobject_cast<QWidgetAction *>(menu->actions().at(i));
            ASSERT_TRUE(entry);
            QTest::mouseClick(entry->defaultWidget(), Qt::LeftButton);
            // Lets work queued by the click run before the test looks at its results.
            QCoreApplication::processEvents();
            return;
        }
        ADD_FAILURE() << "no entry " << value.toStdString();
    }
    QString snack() const
    {
        const ui::SnackBar *bar = ui::currentSnackBar(m_tree.get());
        // No bar gives an empty string, which is how a test checks that nothing was said.
        return bar ? bar->text() : QString();
    }

    std::unique_ptr<LibraryExchange> m_exchange;
    std::unique_ptr<BrainstormTree> m_tree;
    // Unset stands for a cancelled export dialog.
    std::optional<QString> m_exportPath;
    QStringList m_importPaths;
    QStringList m_asked;
    QStringList m_selected;
    QStringList m_usage;
};

// Export a folder from its menu, import it into the same folder from its menu: the copy lands
// below the folder, which opens, and the last brainstorm is selected.
TEST_F(LibraryExchangeTest, ExportAndImportThroughTheFolderMenu)
{
    const Folder f = *stores().folderRepository().find("f");
    // Given without an extension; the export is expected to add ".tavrino".
    m_exportPath = m_tmp.path() + QStringLiteral("/Out");
    choose(showBrainstormContextMenu(*m_tree, f, QPoint(200, 200)), folderMenuEntries(false, true),
        QStringLiteral("export"));
    const QString written = m_tmp.path() + QStringLiteral("/Out.tavrino");
    EXPECT_TRUE(QFile::exists(written));
    EXPECT_EQ(m_asked, QStringList {QStringLiteral("Export folder | f.tavrino")});
    EXPECT_EQ(snack(), QStringLiteral("Exported: ") + written);
    EXPECT_TRUE(m_usage.contains(QStringLiteral("action.export")));

    // The folder is collapsed here so that the last check can show that the import opened it
    // again.
    m_tree->collapsed().toggleFolderCollapsed(QStringLiteral("f"));
    // The missing second file must not stop the first from being imported; both outcomes end up in
    // one message.
    m_importPaths = {written, m_tmp.path() + QStringLiteral("/missing.json")};
    choose(showBrainstormContextMenu(*m_tree, f, QPoint(200, 200)), folderMenuEntries(false, true),
        QStringLiteral("import"));
    EXPECT_EQ(snack(),
        QStringLiteral("\u201CA\u201D imported \u00B7 1 folders created \u00B7 Not readable: "
                       "missing.json: cannot open the file"));
    // Two paths were given, but one selection is made, for the one brainstorm that was imported.
    ASSERT_EQ(m_selected.size(), 1);
    const Brainstorm copy = *stores().brainstormRepository().find(m_selected.first());
    const Folder copyFolder = *stores().folderRepository().find(*copy.folderId);
    EXPECT_EQ(copyFolder.name, QStringLiteral("f"));
    // The exported folder comes back as a new folder of the same name inside the original; the two
    // are not merged.
    EXPECT_EQ(copyFolder.parentFolderId, QStringLiteral("f"));
    EXPECT_FALSE(m_tree->collapsed().value().contains(QStringLiteral("f")));
}

TEST_F(LibraryExchangeTest, CancelledAndFailedExports)
{
    const Brainstorm a = *stores().brainstormRepository().find("A");
    m_exportPath.reset();
    onBrainstormMenuAction(*m_tree, a, {}, QStringLiteral("export"));
    EXPECT_EQ(snack(), QString());
    // The use is counted even though the dialog was cancelled.
    EXPECT_EQ(m_usage.count(QStringLiteral("action.export")), 1);

    // The directory does not exist, so the file cannot be opened for writing.
    m_exportPath = m_tmp.path() + QStringLiteral("/no/such/dir/A.TAVRINO");
    onBrainstormMenuAction(*m_tree, a, {}, QStringLiteral("export"));
    EXPECT_TRUE(snack().startsWith(QStringLiteral("Export failed: "))) << snack().toStdString();
    // The suggested name comes from the brainstorm and has the usual lowercase extension, whatever
    // path is answered.
    EXPECT_EQ(m_asked.last(), QStringLiteral("Export brainstorm | A.tavrino"));
}

TEST_F(LibraryExchangeTest, TheNewMenuImportsAtTheTopLevel)
{
    const QString path = m_tmp.path() + QStringLiteral("/one.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A format and a name are enough for an import; the file lists no folder, and the message
    // mentions none.
    file.write(R"({"format":"tavrino.brainstorm","brainstorm":{"name":"Solo"}})");
    file.close();
    m_importPaths = {path};
    choose(m_tree->showBrainstormNewMenu(m_tree.get()), newMenuEntries(true),
        QStringLiteral("import"));
    EXPECT_EQ(snack(), QStringLiteral("\u201CSolo\u201D imported"));
    ASSERT_EQ(m_selected.size(), 1);
    EXPECT_EQ(stores().brainstormRepository().find(m_selected.first())->folderId, std::nullopt);
}

// The folder an import was asked for is deleted while the file dialog is open: the brainstorm
// lands at the top level, where it shows, not in a folder that is gone.
TEST_F(LibraryExchangeTest, AFolderDeletedDuringTheFileDialogSendsTheImportToTheTopLevel)
{
    const QString path = m_tmp.path() + QStringLiteral("/one.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"format":"tavrino.brainstorm","brainstorm":{"name":"Solo"}})");
    file.close();
    const Folder f = *stores().folderRepository().find("f");
    // This destroys the exchange made in SetUp while the tree still points to it, so the tree must
    // get the new one before a menu is used.
    m_exchange = std::make_unique<LibraryExchange>(stores(), ImageStore(m_tmp.path()),
        LibraryExchange::ImageStored {},
        ExchangeDialogs {{}, [this, path](QWidget *) {
                             // Runs inside the import, after the target folder was chosen and
                             // before its files are read.
                             stores().folders().deleteFolder(QStringLiteral("f"));
                             return QStringList {path};
                         }});
    m_tree->setFileExchange(m_exchange.get());
    // The menu is opened with the copy of the folder taken earlier, whose id still names the
    // deleted folder.
    choose(showBrainstormContextMenu(*m_tree, f, QPoint(200, 200)), folderMenuEntries(false, true),
        QStringLiteral("import"));
    ASSERT_EQ(m_selected.size(), 1);
    EXPECT_EQ(stores().brainstormRepository().find(m_selected.first())->folderId, std::nullopt);
}

} // namespace
} // namespace tav::brainstorm
