// Pictures on the canvas: dropped, pasted, picked and copied, and what the node views show for
// a picture that is here, loading, not here or undecodable; uploads and fetches in a team space.

#include "brainstorm/canvas/canvas_commands.h"
#include "brainstorm/canvas/canvas_images.h"
#include "brainstorm/images/image_ref.h"
#include "brainstorm/images/local_image_paths.h"
#include "brainstorm/images/space_images.h"
#include "brainstorm/logic/editing/canvas_editing.h"
#include "brainstorm/logic/editing/undo_history.h"
#include "brainstorm/scene/node/node_item.h"
#include "canvas_view_fixture.h"
#include "fake_transport.h"

#include <QBuffer>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>

namespace tav::brainstorm::testing {
namespace {

using sync::testing::FakeTransport;
using sync::testing::waitUntil;

const QString kBase = QStringLiteral("http://127.0.0.1:9");

QByteArray pictureBytes(int w, int h, const char *format, QColor color = Qt::darkCyan)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

class CanvasImagesTest : public CanvasFixture
{
protected:
    void SetUp() override
    {
        CanvasFixture::SetUp();
        m_store = std::make_unique<ImageStore>(m_tmp.path());
        m_images = std::make_unique<SpaceImages>(
            *m_store,
            [this] { return sync::SyncHttpClient(kBase, QStringLiteral("t"), m_transport); },
            m_transport, [this] { return m_remote; });
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        m_canvas.reset();
        m_images.reset();
        CanvasFixture::TearDown();
    }

    BrainstormCanvas &openWithImages()
    {
        auto &canvas = openCanvas();
        canvas.setImageServices(m_images.get());
        return canvas;
    }
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_tmp.path() + QStringLiteral("/desk/") + name;
        QDir().mkpath(m_tmp.path() + QStringLiteral("/desk"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // A drag of the files entering the canvas at the point, then dropped there; whether the
    // canvas took the drag.
    bool dropFiles(const QStringList &paths, QPoint at)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &p : paths)
            urls.append(QUrl::fromLocalFile(p));
        data.setUrls(urls);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &enter);
        const bool taken = enter.isAccepted();
        m_overlayWhileDragging = m_canvas->fileDragOver();
        if (taken) {
            QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport(), &drop);
        }
        settle();
        return taken;
    }
    QList<model::BrainstormNode> nodesOf(const QString &brainstorm)
    {
        QList<model::BrainstormNode> out;
        for (const auto &n : stores().nodes().value())
            if (n.mindmapId == brainstorm)
                out.append(n);
        return out;
    }
    int storedPictures() const
    {
        return QDir(m_store->imagesDirectory()).entryList(QDir::Files).size();
    }
    // A team space with the server id "r1" and a brainstorm "tb" in it, shown, in which the
    // signed-in account has the role.
    QString becomeTeamMember(const char *role)
    {
        model::Space team;
        team.id = QStringLiteral("team");
        team.name = QStringLiteral("Team");
        team.remoteId = QStringLiteral("r1");
        team.members = {model::SpaceMember {"u", "U", "ann@x.org", role, false, {}}};
        stores().spaceRepository().put(team);
        model::Brainstorm b;
        b.id = QStringLiteral("tb");
        b.name = QStringLiteral("Team ideas");
        b.spaceId = team.id;
        stores().brainstormRepository().put(b);
        stores().spaces().reloadSpaces();
        stores().setCurrentAccountEmail(QStringLiteral("ann@x.org"));
        stores().setCurrentSpace(team.id);
        stores().setSelectedBrainstormId(b.id);
        m_remote = team.remoteId;
        settle();
        return b.id;
    }

    std::unique_ptr<ImageStore> m_store;
    std::shared_ptr<FakeTransport> m_transport = std::make_shared<FakeTransport>();
    std::optional<QString> m_remote;
    std::unique_ptr<SpaceImages> m_images;
    bool m_overlayWhileDragging = false;
};

// Three files dropped at zoom 2: the PNG with its extension in capitals and the JPEG become
// image nodes, the text file is passed over; the second lands 24 screen pixels further.
TEST_F(CanvasImagesTest, DroppedPicturesBecomeImageNodesInOrder)
{
    const QString b = addBrainstorm();
    auto &canvas = openWithImages();
    canvas.viewportControl().setViewport({{100, 50}, 2.0});
    settle();
    const QString a = writeFile(QStringLiteral("a.PNG"), pictureBytes(1600, 800, "PNG"));
    const QString notes = writeFile(QStringLiteral("notes.txt"), "hello");
    const QString jpeg = writeFile(QStringLiteral("b.jpg"), pictureBytes(400, 800, "JPG"));

    ASSERT_TRUE(dropFiles({a, notes, jpeg}, QPoint(500, 350)));
    EXPECT_TRUE(m_overlayWhileDragging);
    EXPECT_FALSE(canvas.fileDragOver());
    const auto nodes = nodesOf(b);
    ASSERT_EQ(nodes.size(), 2);
    const auto centre = [](const model::BrainstormNode &n) {
        return QPointF(n.x + n.width / 2, n.y + n.height / 2);
    };
    // (500, 350) on screen is (200, 150) on the canvas; 24 pixels are 12 units at zoom 2.
    EXPECT_EQ(centre(nodes[0]), QPointF(200, 150));
    EXPECT_EQ(QSizeF(nodes[0].width, nodes[0].height), QSizeF(320, 160));
    EXPECT_EQ(centre(nodes[1]), QPointF(212, 162));
    EXPECT_EQ(QSizeF(nodes[1].width, nodes[1].height), QSizeF(180, 360));
    for (const auto &n : nodes) {
        EXPECT_TRUE(isValidImageRef(n.imagePath.value_or(QString()))) << n.imagePath->toStdString();
        EXPECT_EQ(n.colorIndex, -1);
        EXPECT_EQ(n.label, QString());
    }
    EXPECT_TRUE(nodes[0].imagePath->endsWith(QLatin1String(".png")));
    EXPECT_TRUE(nodes[1].imagePath->endsWith(QLatin1String(".jpg")));
    EXPECT_EQ(storedPictures(), 2);
    EXPECT_EQ(canvas.selection().ids(), QStringList {nodes[1].id});
    // One undo step per picture.
    EXPECT_EQ(canvas.undoHistory().undoCount(b), 2);
    // In the personal space nothing went to a server.
    EXPECT_TRUE(m_transport->requests.isEmpty());
}

// A drag without picture files is left to the window (a .tavrino file imports there); a viewer
// gets no drag at all; a picture over 10 MB is refused by its size with a message.
TEST_F(CanvasImagesTest, DropsTheCanvasRefuses)
{
    addBrainstorm();
    auto &canvas = openWithImages();
    const QString archive = writeFile(QStringLiteral("plan.tavrino"), "PK");
    EXPECT_FALSE(dropFiles({archive}, QPoint(300, 300)));
    EXPECT_FALSE(m_overlayWhileDragging);

    const QString big = writeFile(QStringLiteral("huge.png"), {});
    ASSERT_TRUE(QFile::resize(big, kMaxImageBytes + 1));
    const QString small = writeFile(QStringLiteral("small.png"), pictureBytes(100, 100, "PNG"));
    ASSERT_TRUE(dropFiles({big, small}, QPoint(300, 300)));
    EXPECT_EQ(canvas.canvasMessage(), QString::fromUtf8(kImageTooLarge));
    ASSERT_EQ(stores().nodes().value().size(), 1); // the small one, at the drop point itself
    const auto &n = stores().nodes().value().first();
    EXPECT_EQ(QPointF(n.x + n.width / 2, n.y + n.height / 2),
        canvas.viewportControl().viewport().toCanvas(QPointF(300, 300)));
    EXPECT_EQ(storedPictures(), 1);

    const QString b2 = becomeTeamMember("viewer");
    ASSERT_FALSE(stores().canEdit());
    EXPECT_FALSE(dropFiles({small}, QPoint(300, 300)));
    EXPECT_TRUE(nodesOf(b2).isEmpty());
}

// The clipboard's picture pasted at zoom 1: a 1600 × 800 picture is a 320 × 160 node centred
// under the pointer; in a team space it is uploaded. Picture files on the clipboard each land
// at the pointer; other files are passed over.
TEST_F(CanvasImagesTest, PastedPicturesLandUnderThePointer)
{
    const QString b = addBrainstorm();
    auto &canvas = openWithImages();
    QTest::mouseMove(viewport(), QPoint(420, 310));
    QImage wide(1600, 800, QImage::Format_RGB32);
    wide.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(wide);
    canvas.commands().runShortcut(QStringLiteral("brainstorm.paste"));
    settle();
    auto nodes = nodesOf(b);
    ASSERT_EQ(nodes.size(), 1);
    EXPECT_EQ(QRectF(nodes[0].x, nodes[0].y, nodes[0].width, nodes[0].height),
        QRectF(420 - 160, 310 - 80, 320, 160));
    EXPECT_TRUE(nodes[0].imagePath->endsWith(QLatin1String(".png")));
    EXPECT_TRUE(m_transport->requests.isEmpty());

    // Files: the two pictures, both at the pointer.
    auto *files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile(writeFile("c.jpeg", pictureBytes(50, 100, "JPG"))),
        QUrl::fromLocalFile(writeFile("notes.txt", "x")),
        QUrl::fromLocalFile(writeFile("d.bmp", pictureBytes(100, 50, "BMP")))});
    QGuiApplication::clipboard()->setMimeData(files);
    canvas.commands().pasteFromClipboard();
    settle();
    nodes = nodesOf(b);
    ASSERT_EQ(nodes.size(), 3);
    EXPECT_EQ(QSizeF(nodes[1].width, nodes[1].height), QSizeF(180, 360));
    EXPECT_EQ(QSizeF(nodes[2].width, nodes[2].height), QSizeF(320, 160));
    for (const auto &n : nodes)
        EXPECT_EQ(QPointF(n.x + n.width / 2, n.y + n.height / 2), QPointF(420, 310));
    EXPECT_TRUE(nodes[1].imagePath->endsWith(QLatin1String(".jpeg")));

    // In a team space the picture goes to the space's pictures on the server.
    const QString team = becomeTeamMember("editor");
    m_transport->reply(200, R"({"id":"x"})");
    QGuiApplication::clipboard()->setImage(wide);
    canvas.commands().pasteFromClipboard();
    settle();
    ASSERT_EQ(nodesOf(team).size(), 1);
    ASSERT_EQ(m_transport->requests.size(), 1);
    EXPECT_EQ(m_transport->log(kBase), QStringList {QStringLiteral("POST /spaces/r1/bilder")});
    const QString hash = *imageRefHash(*nodesOf(team)[0].imagePath);
    EXPECT_TRUE(m_transport->requests[0].body.contains(hash.toLatin1()));

    // A viewer pastes nothing, and nothing is stored or sent for it.
    becomeTeamMember("viewer");
    const int pictures = storedPictures();
    QImage other(30, 30, QImage::Format_RGB32);
    other.fill(Qt::blue);
    QGuiApplication::clipboard()->setImage(other);
    canvas.commands().pasteFromClipboard();
    settle();
    EXPECT_EQ(nodesOf(team).size(), 1);
    EXPECT_EQ(storedPictures(), pictures);
    EXPECT_EQ(m_transport->requests.size(), 1);
}

// Copying one image node puts its picture on the clipboard (a PNG) or its file (any other) and
// says "Image copied"; two image nodes copy no picture and say nothing.
TEST_F(CanvasImagesTest, CopyingAnImageNode)
{
    const QString b = addBrainstorm();
    auto &canvas = openWithImages();
    const QString png = m_store->storeImageBytes(pictureBytes(64, 32, "PNG"), "png");
    const QString jpg = m_store->storeImageBytes(pictureBytes(32, 64, "JPG"), "jpg");
    const auto withImage = [&](const QString &ref, double x) {
        auto n = addNode(b, x, 0);
        n.imagePath = ref;
        stores().nodes().updateMindMapNode(n);
        return n.id;
    };
    const QString first = withImage(png, 0);
    const QString second = withImage(jpg, 400);
    settle();

    canvas.selection().setIds({first});
    canvas.commands().runShortcut(QStringLiteral("brainstorm.copy"));
    EXPECT_EQ(canvas.canvasMessage(), QStringLiteral("Image copied"));
    const QImage copied = QGuiApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), QSize(64, 32));
    // The copy pastes the node, not the picture it just put there.
    canvas.commands().pasteFromClipboard();
    settle();
    EXPECT_EQ(nodesOf(b).size(), 3);
    EXPECT_EQ(nodesOf(b).last().imagePath, png);

    canvas.selection().setIds({second});
    canvas.commands().copyNodes();
    ASSERT_TRUE(QGuiApplication::clipboard()->mimeData()->hasUrls());
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->urls(),
        QList<QUrl> {QUrl::fromLocalFile(*m_store->imageFileFor(jpg))});

    QGuiApplication::clipboard()->clear();
    canvas.showCanvasMessage(QString());
    canvas.selection().setIds({first, second});
    canvas.commands().copyNodes();
    EXPECT_EQ(canvas.canvasMessage(), QString());
    const QMimeData *after = QGuiApplication::clipboard()->mimeData();
    EXPECT_TRUE(!after || !after->hasImage());
}

// A picked picture goes onto the node as its plain path, which this profile may read from now
// on; the node grows to at least 180 × 120. One undo step takes it back; a cancelled dialog
// and a picture over 10 MB change nothing.
TEST_F(CanvasImagesTest, PickingAPictureForANode)
{
    const QString b = addBrainstorm();
    auto &canvas = openWithImages();
    const auto small = addNode(b, 0, 0, "small", 140, 60);
    const auto large = addNode(b, 300, 0, "large", 300, 200);
    settle();
    const QString photo = writeFile("photo.jpg", pictureBytes(40, 30, "JPG"));
    std::optional<QString> answer = photo;
    int asked = 0;
    canvas.images().setFileChooser([&](QWidget *) {
        ++asked;
        return answer;
    });

    EXPECT_TRUE(canvas.images().pickImageForNode(small.id));
    auto n = *stored(small.id);
    EXPECT_EQ(n.imagePath, photo);
    EXPECT_EQ(n.colorIndex, -1);
    EXPECT_EQ(QSizeF(n.width, n.height), QSizeF(180, 120));
    EXPECT_TRUE(pickedImagePaths(stores()).contains(photo));
    EXPECT_EQ(canvas.undoHistory().undoCount(b), 1);
    // The view shows the picture, the path being picked here.
    EXPECT_EQ(canvas.nodeImage(photo).state, NodeImageLook::State::picture);

    EXPECT_TRUE(canvas.images().pickImageForNode(large.id));
    EXPECT_EQ(QSizeF(stored(large.id)->width, stored(large.id)->height), QSizeF(300, 200));
    canvas.commands().undo();
    EXPECT_EQ(stored(large.id)->imagePath, std::nullopt);
    EXPECT_EQ(stored(small.id)->imagePath, photo);

    answer = std::nullopt;
    EXPECT_FALSE(canvas.images().pickImageForNode(large.id));
    const QString big = writeFile("big.png", {});
    ASSERT_TRUE(QFile::resize(big, kMaxImageBytes + 1));
    answer = big;
    EXPECT_FALSE(canvas.images().pickImageForNode(large.id));
    EXPECT_EQ(canvas.canvasMessage(), QString::fromUtf8(kImageTooLarge));
    EXPECT_EQ(stored(large.id)->imagePath, std::nullopt);
    EXPECT_EQ(canvas.undoHistory().undoCount(b), 1);

    // The "/img" command: the picture and the emptied label are one step.
    answer = photo;
    EXPECT_TRUE(canvas.commands().runNodeSlashCommand(large.id, QStringLiteral("/img")));
    EXPECT_EQ(stored(large.id)->imagePath, photo);
    EXPECT_EQ(stored(large.id)->label, QString());
    EXPECT_EQ(canvas.undoHistory().undoCount(b), 2);
    canvas.commands().undo();
    EXPECT_EQ(stored(large.id)->label, QStringLiteral("large"));
    EXPECT_EQ(stored(large.id)->imagePath, std::nullopt);
    EXPECT_EQ(asked, 5);
}

// What a node's view shows: the picture, "Image not here yet" for a reference that is not here
// (no request in the personal space), "Image is on another computer" for a plain path this
// profile did not pick (the file is not even looked at), and a broken picture for bytes that do
// not decode.
TEST_F(CanvasImagesTest, WhatTheImageViewShows)
{
    addBrainstorm();
    auto &canvas = openWithImages();
    const QString here = m_store->storeImageBytes(pictureBytes(1200, 2400, "PNG"), "png");
    const QString broken = m_store->storeImageBytes("not a picture", "png");
    const QString absent
        = QStringLiteral("bild:") + QString(64, QLatin1Char('a')) + QStringLiteral(".png");
    const QString unpicked = writeFile("elsewhere.png", pictureBytes(10, 10, "PNG"));

    const NodeImageLook shown = canvas.nodeImage(here);
    EXPECT_EQ(shown.state, NodeImageLook::State::picture);
    // Kept no larger than the canvas needs.
    EXPECT_EQ(shown.picture.size(), QSize(512, 1024));
    EXPECT_EQ(canvas.nodeImage(broken).state, NodeImageLook::State::broken);
    EXPECT_EQ(canvas.nodeImage(unpicked).state, NodeImageLook::State::missing);
    EXPECT_EQ(
        canvas.nodeImage(QStringLiteral("bild:../../x")).state, NodeImageLook::State::missing);
    // A reference looks for its picture on the next turn; in the personal space there is none.
    EXPECT_EQ(canvas.nodeImage(absent).state, NodeImageLook::State::loading);
    settle();
    EXPECT_EQ(canvas.nodeImage(absent).state, NodeImageLook::State::missing);
    EXPECT_TRUE(m_transport->requests.isEmpty());
}

// In a team space a picture that is not here is fetched once for every view that shows it and
// drawn when it arrives; bytes that do not match the reference are not kept.
TEST_F(CanvasImagesTest, PicturesOfATeamSpaceAreFetchedWhenShown)
{
    const QString team = becomeTeamMember("editor");
    auto &canvas = openWithImages();
    const QByteArray bytes = pictureBytes(300, 150, "PNG");
    const QString ref = imageRefFor(bytes, QStringLiteral("png"));
    // The server answers the second reference with the bytes of another picture.
    const QByteArray other = pictureBytes(300, 150, "PNG", Qt::yellow);
    const QString wrong = imageRefFor("some other picture", QStringLiteral("jpg"));
    for (const QString &path : {ref, ref, wrong}) {
        model::NewNode v;
        v.mindmapId = team;
        v.imagePath = path;
        v.width = 320;
        v.height = 160;
        v.colorIndex = -1;
        stores().nodes().createMindMapNode(v);
    }
    settle();
    canvas.viewportControl().setViewport({{100, 100}, 1.0});
    settle();
    QSignalSpy arrived(&canvas.images().nodeImages(), &NodeImages::changed);
    EXPECT_EQ(canvas.nodeImage(ref).state, NodeImageLook::State::loading);
    EXPECT_EQ(canvas.nodeImage(wrong).state, NodeImageLook::State::loading);
    ASSERT_TRUE(waitUntil([&] { return m_transport->pending.size() == 2; }));
    EXPECT_EQ(m_transport->requests.size(), 2);
    for (auto &p : m_transport->pending) {
        const bool forRef = p.request.url.path().endsWith(*imageRefHash(ref));
        sync::HttpResponse r;
        r.status = 200;
        r.body = forRef ? bytes : other;
        p.done(r);
    }
    m_transport->pending.clear();
    EXPECT_EQ(arrived.count(), 2);
    EXPECT_EQ(canvas.nodeImage(ref).state, NodeImageLook::State::picture);
    EXPECT_EQ(canvas.nodeImage(wrong).state, NodeImageLook::State::missing);
    EXPECT_TRUE(QFile::exists(*m_store->imageFileFor(ref)));
    EXPECT_FALSE(QFile::exists(*m_store->imageFileFor(wrong)));
}

} // namespace
} // namespace tav::brainstorm::testing
