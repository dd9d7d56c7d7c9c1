/*
 * Checks what applying an import plan writes, and that a failed or forbidden import leaves no
 * trace. A target that throws at a chosen write is placed between applyImportPlan and the real
 * stores, and one small plan is run against it once for each write it needs. The same plan then
 * serves the view-only and picture tests. The last tests need no stores: they cover the renaming
 * of node ids and links, and the message shown to the user.
 */
#include "brainstorm/exchange/import_apply.h"
#include "brainstorm/images/image_ref.h"
#include "exchange_fixture.h"

namespace tav::brainstorm::exchange::testing {
namespace {

using model::BrainstormNode;

// Fails the n-th record write (folder, brainstorm or node set) with "disk full".
class FailingTarget : public StoresImportTarget
{
public:
    // failAt counts from 1. With 0 the target never fails and merely counts, because the counter
    // is already 1 at the first comparison.
    FailingTarget(model::Stores &stores, const ImageStore &images, int failAt)
        : StoresImportTarget(stores, images)
        , m_failAt(failAt)
    { }
    QString createFolder(const QString &name, const std::optional<QString> &parentId) override
    {
        // Counted before the real write, so a failure here means this folder was never stored.
        write();
        return StoresImportTarget::createFolder(name, parentId);
    }
    QString createBrainstorm(
        const BrainstormFile &file, const std::optional<QString> &folderId) override
    {
        write();
        return StoresImportTarget::createBrainstorm(file, folderId);
    }
    // The look-ahead uses m_writes + 1 because write() has not yet counted this call. For the two
    // nodes of A, one is stored and then the exception comes, so cleaning up must also find nodes
    // of an unfinished set. A single node has no half to store.
    void storeNodes(const QString &id, const QList<BrainstormNode> &nodes) override
    {
        // Half the nodes reach the box before the failure.
        if (m_writes + 1 == m_failAt && nodes.size() > 1)
            StoresImportTarget::storeNodes(id, nodes.mid(0, nodes.size() / 2));
        write();
        StoresImportTarget::storeNodes(id, nodes);
    }
    int writes() const { return m_writes; }

private:
    // Equality makes it fail once only: later calls on the same target would go through.
    void write()
    {
        if (++m_writes == m_failAt)
            throw std::runtime_error("disk full");
    }
    int m_failAt;
    int m_writes = 0;
};

// The mindmapId is a leftover from the source file that an import must replace; the label repeats
// the id.
BrainstormNode fileNode(const QString &id, std::optional<QString> parent = {})
{
    BrainstormNode n;
    n.id = id;
    n.label = id;
    n.mindmapId = QStringLiteral("old");
    n.parentId = std::move(parent);
    return n;
}

// Two brainstorms with three nodes in two nested folders. A lies in Top and has a root r with a
// child c that carries a picture; B lies in Top/Sub with one node.
ImportPlan twoFolderPlan()
{
    BrainstormFile a;
    a.name = QStringLiteral("A");
    a.nodes = {fileNode(QStringLiteral("r")), fileNode(QStringLiteral("c"), QStringLiteral("r"))};
    a.images = {{QStringLiteral("pic.jpg"), QByteArray("jpeg-bytes")}};
    // The path equals the key in a.images; that match ties the node to its picture.
    a.nodes[1].imagePath = QStringLiteral("pic.jpg");
    BrainstormFile b;
    b.name = QStringLiteral("B");
    b.nodes = {fileNode(QStringLiteral("x"))};
    ImportPlan plan;
    // The deeper path stands first and Top occurs in both, so the import must create a parent
    // before its child and create Top only once.
    plan.folderPaths = {{QStringLiteral("Top"), QStringLiteral("Sub")}, {QStringLiteral("Top")}};
    plan.items
        = {{{QStringLiteral("Top")}, a}, {{QStringLiteral("Top"), QStringLiteral("Sub")}, b}};
    return plan;
}

class ApplyFailure : public ExchangeFixture
{
};

// Whichever write fails, nothing of the import remains and the message says why.
TEST_F(ApplyFailure, TheNthWriteFailsAndNothingRemains)
{
    // Something that was there before, so that undoing an import has a folder it must not take
    // away.
    stores().folders().createFolder(QStringLiteral("Kept"));
    const auto foldersBefore = stores().folders().value();
    const auto brainstormsBefore = stores().brainstorms().value();
    const auto nodesBefore = stores().nodes().value();

    // Two folders, two brainstorms, two node sets.
    FailingTarget counting(stores(), *m_images, 0);
    // This run really imports, and its records stay. The checks in the loop therefore expect two
    // brainstorms and three nodes more than at the start.
    ASSERT_EQ(applyImportPlan(twoFolderPlan(), {}, counting).imported, 2);
    const int writes = counting.writes();
    // Pins the count, so the loop below is known to reach both folders, both brainstorms and both
    // node sets.
    ASSERT_EQ(writes, 6);
    const auto foldersAfter = stores().folders().value().size();
    for (int n = 1; n <= writes; ++n) {
        SCOPED_TRACE(n);
        // A new target for each round, so the count starts again from zero.
        FailingTarget failing(stores(), *m_images, n);
        // Top and Sub already exist from the counting run, yet the sixth write must still be
        // reached. That holds only if the import makes new folders and does not reuse those of the
        // same name.
        const ImportResult result = applyImportPlan(twoFolderPlan(), {}, failing);
        EXPECT_EQ(result.failure, QStringLiteral("disk full"));
        EXPECT_EQ(result.imported, 0);
        // No id may be handed out for a brainstorm that was taken back, even when the failure came
        // after the first one was complete.
        EXPECT_EQ(result.lastId, std::nullopt);
        EXPECT_EQ(importMessage(result, {}), QStringLiteral("Import failed: disk full"));
        EXPECT_EQ(stores().folders().value().size(), foldersAfter);
        EXPECT_EQ(stores().brainstorms().value().size(), brainstormsBefore.size() + 2);
        EXPECT_EQ(stores().nodes().value().size(), nodesBefore.size() + 3);
        // Read back from the boxes too, not only the lists.
        build();
        EXPECT_EQ(stores().nodes().value().size(), nodesBefore.size() + 3);
    }
    // Top and Sub, once each, beside the folder kept from before.
    EXPECT_EQ(foldersAfter, foldersBefore.size() + 2);
}

TEST_F(ApplyFailure, AViewerImportsNothing)
{
    model::Space team;
    team.id = QStringLiteral("team");
    team.name = QStringLiteral("Team");
    team.members = {model::SpaceMember {"u1", "Ann", "ann@x.org", "viewer", false, std::nullopt}};
    stores().spaceRepository().put(team);
    build();
    // The address matches the member with the viewer role, which makes the current space read-only
    // for this account.
    stores().setCurrentAccountEmail(QStringLiteral("ann@x.org"));
    stores().setCurrentSpace(QStringLiteral("team"));
    const ImportResult result = apply(twoFolderPlan());
    EXPECT_TRUE(result.viewOnly);
    // Files that could not be read are still reported when the space refuses the import; the two
    // parts are joined by a middle dot.
    EXPECT_EQ(importMessage(result, {QStringLiteral("x.json: not a Tavrino brainstorm file")}),
        QStringLiteral("Nothing imported: this space is view-only. \u00B7 Not readable: x.json: "
                       "not a Tavrino brainstorm file"));
    EXPECT_TRUE(stores().brainstormRepository().isEmpty());
    EXPECT_TRUE(storedImages().isEmpty());
}

// Pictures go into the store; the target folder gets the imported tree below it.
TEST_F(ApplyFailure, ImportedPicturesAreStoreReferences)
{
    const model::Folder target = *stores().folders().createFolder(QStringLiteral("Into"));
    QStringList expanded;
    // The callback records which folders the writer asks to have expanded.
    StoresImportTarget writer(
        stores(), *m_images, {}, [&expanded](const QString &id) { expanded << id; });
    const ImportResult result = applyImportPlan(twoFolderPlan(), target.id, writer);
    EXPECT_EQ(result.foldersCreated, 2);
    // Just the chosen target, once; the new folders Top and Sub are not expanded.
    EXPECT_EQ(expanded, QStringList {target.id});
    // The reference follows from the picture's bytes and extension, so the test can work it out
    // without asking the import.
    const QString ref = imageRefFor("jpeg-bytes", QStringLiteral("jpg"));
    EXPECT_EQ(m_images->resolveImageFile(ref, {}), m_images->imageFileFor(ref));
    int withPicture = 0;
    // Adds 1 for a match. Nodes r and x have no picture, and an empty optional never equals the
    // reference, so only c counts.
    for (const BrainstormNode &n : stores().nodes().value())
        withPicture += n.imagePath == ref;
    EXPECT_EQ(withPicture, 1);
    for (const model::Folder &f : stores().folders().value()) {
        // Only Top hangs directly below the target; Sub belongs under Top.
        if (f.name == QStringLiteral("Top")) {
            EXPECT_EQ(f.parentFolderId, target.id);
        }
    }
}

TEST(ImportNodes, LinksAreMappedOrDropped)
{
    BrainstormFile file;
    BrainstormNode a = fileNode(QStringLiteral("abc"));
    BrainstormNode b = fileNode(QStringLiteral("b"), QStringLiteral("gone"));
    // A connection starts with the id of its other node. Only that part is replaced, so
    // "abc:right:left:3" becomes "n1:right:left:3"; the entry for "gone" has no node in the file
    // and is dropped.
    b.connections = {QStringLiteral("abc:right:left:3"), QStringLiteral("gone:top:left")};
    b.connectedTo = {QStringLiteral("gone"), QStringLiteral("abc")};
    // Shaped like a store reference, but the picture map passed below has no entry for it, so the
    // node must lose it.
    b.imagePath = QStringLiteral("bild:") + QString(64, u'1') + QStringLiteral(".png");
    b.penPoints = QStringLiteral("0,0;1,1");
    BrainstormNode c = fileNode(QStringLiteral("c"), QStringLiteral("abc"));
    c.imagePath = QStringLiteral("/home/x/p.png");
    file.nodes = {a, b, c};
    int next = 0;
    // The id maker is passed in, so the new ids are predictable: a, b and c become n1, n2 and n3
    // in file order.
    const QList<BrainstormNode> out = importNodes(file, QStringLiteral("new"),
        {{QStringLiteral("/home/x/p.png"), QStringLiteral("bild:ref.png")}},
        [&next] { return QStringLiteral("n%1").arg(++next); });
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[0].id, QStringLiteral("n1"));
    // A node whose parent is not in the file becomes a root and is not itself dropped.
    EXPECT_EQ(out[1].parentId, std::nullopt);
    EXPECT_EQ(out[1].connections, QStringList {QStringLiteral("n1:right:left:3")});
    EXPECT_EQ(out[1].connectedTo, QStringList {QStringLiteral("n1")});
    EXPECT_EQ(out[1].imagePath, std::nullopt);
    EXPECT_EQ(out[1].penPoints, QStringLiteral("0,0;1,1"));
    EXPECT_EQ(out[2].parentId, QStringLiteral("n1"));
    EXPECT_EQ(out[2].imagePath, QStringLiteral("bild:ref.png"));
    for (const BrainstormNode &n : out)
        EXPECT_EQ(n.mindmapId, QStringLiteral("new"));
}

TEST(ImportMessages, Parts)
{
    ImportResult one;
    one.imported = 1;
    one.firstName = QStringLiteral("Name");
    one.foldersCreated = 1;
    EXPECT_EQ(importMessage(one, {}),
        QStringLiteral("\u201CName\u201D imported \u00B7 1 folders created"));
    ImportResult two;
    // The name is left unset because from two brainstorms on the message gives the number instead.
    two.imported = 2;
    EXPECT_EQ(importMessage(two, {QStringLiteral("a.json: x"), QStringLiteral("b.zip: y")}),
        QStringLiteral("2 brainstorms imported \u00B7 Not readable: a.json: x, b.zip: y"));
    // Nothing imported and nothing unreadable gives an empty text, so there is no message to show.
    EXPECT_EQ(importMessage(ImportResult {}, {}), QString());
}

} // namespace
} // namespace tav::brainstorm::exchange::testing
