// Pictures on the canvas and the file exchange: image nodes showing their picture (one with a
// label), loading, not here yet, on another computer and undecodable; files dragged over the
// canvas; the library's menus with export and import; the messages of export and import.

#include "gallery.h"
#include "picture_row.h"

#include "base/clock.h"
#include "brainstorm/canvas/brainstorm_canvas.h"
#include "brainstorm/canvas/canvas_images.h"
#include "brainstorm/exchange/import_apply.h"
#include "brainstorm/images/image_ref.h"
#include "brainstorm/images/image_store.h"
#include "brainstorm/images/space_images.h"
#include "brainstorm/library/brainstorm_tree.h"
#include "brainstorm/library/library_exchange.h"
#include "brainstorm/library/library_menus.h"
#include "brainstorm/logic/geometry/image_node_rules.h"
#include "brainstorm/scene/canvas_view.h"
#include "brainstorm/scene/node/node_item.h"
#include "model/repositories/profile_storage.h"
#include "model/repositories/stores.h"
#include "store/zell.h"
#include "ui/notices/snack_bar.h"
#include "ui/theme/view_context.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

namespace {

using namespace tav;

// A picture worth looking at: a sky over hills with a sun, 1600 × 900.
QByteArray landscapePng()
{
    QImage image(1600, 900, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 900);
    sky.setColorAt(0, QColor(0x3B82F6));
    sky.setColorAt(1, QColor(0xF9A8D4));
    p.fillRect(image.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFDE68A));
    p.drawEllipse(QPointF(1150, 300), 130, 130);
    p.setBrush(QColor(0x10B981));
    p.drawEllipse(QPointF(400, 1000), 700, 380);
    p.setBrush(QColor(0x047857));
    p.drawEllipse(QPointF(1300, 1050), 800, 400);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Answers a picture's download with "not here" (404), except one that it never answers (it
// stays loading).
class GalleryTransport final : public sync::HttpTransport
{
public:
    explicit GalleryTransport(QString heldHash)
        : m_held(std::move(heldHash))
    { }
    void send(
        const sync::HttpRequest &request, std::function<void(sync::HttpResponse)> done) override
    {
        if (request.url.path().endsWith(m_held)) {
            m_pending.append(std::move(done)); // never answered
            return;
        }
        sync::HttpResponse notHere;
        notHere.status = 404;
        done(notHere);
    }

private:
    QString m_held;
    QList<std::function<void(sync::HttpResponse)>> m_pending;
};

// One profile with the image store in its data folder for every page here.
struct ImageProfile
{
    QTemporaryDir dir;
    store::Zell engine;
    FakeClock clock {DateTime::local(2026, 12, 16, 9, 0)};
    std::unique_ptr<model::ProfileStorage> profiles;
    std::unique_ptr<model::Stores> stores;
    std::unique_ptr<brainstorm::ImageStore> images;
    std::shared_ptr<GalleryTransport> transport;
    std::unique_ptr<brainstorm::SpaceImages> spaceImages;
    std::unique_ptr<brainstorm::LibraryExchange> exchange;
    QString picture, loading, notHere, broken;
    QString otherComputer = QStringLiteral("/Users/ann/Desktop/whiteboard.png");

    ImageProfile()
    {
        ::setenv("TAVRINO_DATA_DIR", dir.path().toUtf8().constData(), 1);
        profiles = std::make_unique<model::ProfileStorage>(engine);
        profiles->open(QStringLiteral("1000"));
        stores = std::make_unique<model::Stores>(engine, clock);
        int next = 0;
        stores->setIdGenerator([next]() mutable { return QStringLiteral("g%1").arg(++next); });
        stores->raiseStorageRevision();
        images = std::make_unique<brainstorm::ImageStore>(dir.path());
        picture = images->storeImageBytes(landscapePng(), QStringLiteral("png"));
        broken = images->storeImageBytes("not a picture at all", QStringLiteral("png"));
        loading = brainstorm::imageRefFor("on its way", QStringLiteral("jpg"));
        notHere = brainstorm::imageRefFor("never uploaded", QStringLiteral("png"));
        transport = std::make_shared<GalleryTransport>(*brainstorm::imageRefHash(loading));
        // The canvas is in a team space with a server: missing pictures are asked for.
        spaceImages = std::make_unique<brainstorm::SpaceImages>(
            *images,
            [this] {
                return sync::SyncHttpClient(
                    QStringLiteral("http://127.0.0.1:9"), QStringLiteral("t"), transport);
            },
            transport, [] { return std::optional<QString>(QStringLiteral("r1")); });
        exchange = std::make_unique<brainstorm::LibraryExchange>(*stores, *images);
    }
};

ImageProfile &profile()
{
    static auto *made = new ImageProfile;
    return *made;
}

model::BrainstormNode imageNode(const QString &brainstorm, const QString &path, QPointF at,
    QSizeF size, const QString &label = {})
{
    model::NewNode v;
    v.mindmapId = brainstorm;
    v.imagePath = path;
    v.colorIndex = -1;
    v.label = label;
    v.x = at.x();
    v.y = at.y();
    v.width = size.width();
    v.height = size.height();
    return *profile().stores->nodes().createMindMapNode(v);
}

// The brainstorm of the image pages, made once.
QString imagesBrainstorm()
{
    static const QString id = [] {
        ImageProfile &p = profile();
        const QString b = p.stores->brainstorms().createBrainstorm(QStringLiteral("Pictures"))->id;
        const QSizeF wide = brainstorm::imageNodeSize(QSizeF(1600, 900));
        imageNode(b, p.picture, {40, 60}, wide);
        imageNode(b, p.picture, {400, 60}, wide, QStringLiteral("Sunset over the hills"));
        const QSizeF box = brainstorm::kImageNodeFallback;
        imageNode(b, p.loading, {760, 60}, box);
        imageNode(b, p.notHere, {40, 320}, box);
        imageNode(b, p.otherComputer, {320, 320}, box);
        imageNode(b, p.broken, {600, 320}, box);
        model::NewNode text;
        text.mindmapId = b;
        text.label = QStringLiteral("Moodboard");
        text.x = 880;
        text.y = 380;
        p.stores->nodes().createMindMapNode(text);
        p.stores->setSelectedBrainstormId(b);
        return b;
    }();
    return id;
}

brainstorm::BrainstormCanvas *imageCanvas()
{
    imagesBrainstorm();
    auto *canvas = new brainstorm::BrainstormCanvas(*profile().stores);
    // The canvas keeps a theme of its own (which appThemeOf(canvas) would find on it); the
    // gallery's is the application's.
    canvas->setTheme(ui::appThemeOf(nullptr));
    canvas->setImageServices(profile().spaceImages.get());
    canvas->resize(1100, 600);
    canvas->viewportControl().setViewport({{20, 10}, 1.0});
    return canvas;
}

} // namespace

GALLERY_PAGE(canvas_images, 1100, 600)
{
    return imageCanvas();
}

// Picture files dragged over the canvas: the drop overlay over the nodes.
GALLERY_PAGE(canvas_drop_image, 1100, 600)
{
    brainstorm::BrainstormCanvas *canvas = imageCanvas();
    canvas->show();
    QCoreApplication::processEvents();
    const QString file = profile().dir.path() + QStringLiteral("/Desktop/photo.JPG");
    QDir().mkpath(profile().dir.path() + QStringLiteral("/Desktop"));
    QFile(file).open(QIODevice::WriteOnly);
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(file)});
    QDragEnterEvent enter(QPoint(500, 300), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas->canvasView()->viewport(), &enter);
    delete data;
    return canvas;
}

// The library's menus where export and import are offered: a folder's, a brainstorm's and the
// "New" menu.
GALLERY_PAGE(library_menus_exchange, 720, 400)
{
    ImageProfile &p = profile();
    static brainstorm::BrainstormTree *tree = [&p] {
        auto *t = new brainstorm::BrainstormTree(*p.stores, {});
        t->setFileExchange(p.exchange.get());
        model::Folder folder;
        folder.id = QStringLiteral("trips");
        folder.name = QStringLiteral("Trips");
        folder.spaceId = QStringLiteral("personal");
        p.stores->folderRepository().put(folder);
        return t;
    }();
    auto *pictures = new gallery::PictureRow(gallery::PictureRow::Ground::bar);
    const QPoint at(600, 500);
    const model::Folder folder = *p.stores->folderRepository().find("trips");
    pictures->add(gallery::grabMenu(brainstorm::showBrainstormContextMenu(*tree, folder, at)));
    const model::Brainstorm pictureBoard
        = *p.stores->brainstormRepository().find(imagesBrainstorm());
    pictures->add(
        gallery::grabMenu(brainstorm::showBrainstormRowMenu(*tree, pictureBoard, tree, at)));
    QWidget button;
    button.setGeometry(QRect(at, QSize(60, 24)));
    pictures->add(gallery::grabMenu(brainstorm::showBrainstormNewMenu(*tree, &button)));
    return pictures;
}

// The messages that end an export or an import, each as it shows over the bottom of a window.
GALLERY_PAGE(exchange_messages, 560, 720)
{
    using brainstorm::exchange::exportMessage;
    using brainstorm::exchange::importMessage;
    using brainstorm::exchange::ImportResult;
    ImportResult one;
    one.imported = 1;
    one.firstName = QStringLiteral("Garden plan");
    one.foldersCreated = 1;
    ImportResult two;
    two.imported = 2;
    ImportResult failed;
    failed.failure = QStringLiteral("No space left on device");
    const QStringList messages {
        exportMessage(QStringLiteral("/home/ann/Documents/Trips.tavrino"), 0),
        exportMessage(QStringLiteral("/home/ann/Documents/Garden plan.tavrino"), 3),
        importMessage(one, {}),
        importMessage(two, {QStringLiteral("notes.json: not a Tavrino brainstorm file")}),
        importMessage(ImportResult {}, {QStringLiteral("evil.zip: a name leaves the archive")}),
        importMessage(failed, {}),
        importMessage(ImportResult {.viewOnly = true}, {}),
        QString::fromUtf8(brainstorm::kImageTooLarge),
        QStringLiteral("Image copied"),
    };
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const QString &text : messages) {
        // Each message over a strip of the page, as the snack bar shows it.
        auto *strip = new QWidget(page);
        strip->setAutoFillBackground(true);
        QPalette pal = strip->palette();
        pal.setColor(QPalette::Window, ui::appThemeOf(page).palette.page);
        strip->setPalette(pal);
        strip->setFixedHeight(80);
        new ui::SnackBar(text, 360, strip);
        column->addWidget(strip);
    }
    column->addStretch(1);
    return page;
}
