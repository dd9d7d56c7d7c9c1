// Co-workers at work: three pointers over a dotted canvas backdrop (one with its name tag open),
// indicators for pointers out of sight on all four edges, and sidebar rows with one and three
// dots of co-viewers; and the brainstorm canvas itself with co-workers on it: a node one of them
// drags, nodes others have selected, a rubber band and a connection drag in progress, their
// pointers and the indicators of four more out of sight.

#include "gallery.h"

#include "base/clock.h"
#include "brainstorm/canvas/brainstorm_canvas.h"
#include "brainstorm/scene/canvas_view.h"
#include "model/repositories/profile_storage.h"
#include "model/repositories/stores.h"
#include "store/zell.h"
#include "ui/presence/item_presence_badge.h"
#include "ui/presence/offscreen_peer_layer.h"
#include "ui/presence/remote_cursor_layer.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using namespace tav;

const QColor kPink(0xF4, 0x72, 0xB6);
const QColor kCyan(0x22, 0xD3, 0xEE);
const QColor kLime(0xA3, 0xE6, 0x35);
const QColor kBlue(0x60, 0xA5, 0xFA);

// The page colour with the canvas's dot grid.
class Backdrop : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        const ui::AppTheme theme = ui::appThemeOf(this);
        QPainter painter(this);
        painter.fillRect(rect(), theme.palette.page);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.palette.dot);
        for (int x = 12; x < width(); x += 24)
            for (int y = 12; y < height(); y += 24)
                painter.drawEllipse(QPointF(x, y), 1, 1);
    }
};

const FakeClock &galleryClock()
{
    static const FakeClock clock(DateTime(1'000'000, true));
    return clock;
}

const QColor kYellow(0xFA, 0xCC, 0x15);
const QColor kTeal(0x2D, 0xD4, 0xBF);

// A profile of its own with a team space holding one brainstorm, a launch plan of eight nodes.
struct CanvasProfile
{
    QTemporaryDir dir;
    store::Zell engine;
    std::unique_ptr<model::ProfileStorage> profiles;
    std::unique_ptr<model::Stores> stores;
    QHash<QString, QString> ids; // by label

    CanvasProfile()
    {
        ::setenv("TAVRINO_DATA_DIR", dir.path().toUtf8().constData(), 1);
        profiles = std::make_unique<model::ProfileStorage>(engine);
        profiles->open(QStringLiteral("1003"));
        stores = std::make_unique<model::Stores>(engine, galleryClock());
        stores->raiseStorageRevision();
        model::Space team;
        team.id = QStringLiteral("crew");
        team.name = QStringLiteral("Crew");
        team.remoteId = QStringLiteral("R7");
        stores->spaceRepository().put(team);
        stores->spaces().reloadSpaces();
        stores->setCurrentSpace(team.id);
        const QString doc = stores->brainstorms().createBrainstorm(QStringLiteral("Launch"))->id;
        const auto add = [&](const char *label, double x, double y, qint64 color,
                             QStringList connections = {}) {
            model::NewNode v;
            v.mindmapId = doc;
            v.label = QString::fromUtf8(label);
            v.x = x;
            v.y = y;
            v.colorIndex = color;
            v.connections = std::move(connections);
            ids.insert(v.label, stores->nodes().createMindMapNode(v)->id);
        };
        add("Research", 110, 90, 1);
        add("Design", 420, 60, 2);
        add("Build", 730, 100, 3);
        add("Pricing", 90, 270, 4);
        add("Test the beta", 760, 300, 5);
        add("Docs", 140, 450, 6);
        add("Ship", 560, 470, 7);
        const auto to = [&](const char *label, const char *sides) {
            return ids.value(QString::fromUtf8(label)) + QString::fromUtf8(sides);
        };
        add("Launch plan", 420, 270, 0,
            {to("Research", ":left:right"), to("Pricing", ":left:right"),
                to("Design", ":top:bottom"), to("Test the beta", ":right:left")});
        stores->setSelectedBrainstormId(doc);
    }
};

CanvasProfile &canvasProfile()
{
    static CanvasProfile *profile = new CanvasProfile;
    return *profile;
}

// Keeps the co-workers' layers over the whole of the canvas view.
class LayerFit : public QObject
{
public:
    LayerFit(QWidget *surface, QList<QWidget *> layers)
        : QObject(surface)
        , m_layers(std::move(layers))
    {
        surface->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            for (QWidget *layer : std::as_const(m_layers)) {
                layer->setGeometry(static_cast<QWidget *>(watched)->rect());
                layer->raise();
            }
        return false;
    }

private:
    QList<QWidget *> m_layers;
};

} // namespace

GALLERY_PAGE(presence_pointers, 900, 560)
{
    auto *page = new Backdrop;
    auto *offscreen = new ui::OffscreenPeerLayer(page);
    offscreen->setGeometry(0, 0, 900, 560);
    offscreen->setVisibleRect([](QSizeF size) { return QRectF(QPointF(0, 0), size); });
    offscreen->setPeers({{11, "Dana Fox", kBlue, {2400, 280}}, {12, "Eli", kLime, {450, -900}},
        {13, "Fay Moss", kPink, {-700, 300}}, {14, "Gus", kCyan, {300, 2000}}});
    auto *layer = new ui::RemoteCursorLayer(galleryClock(), page);
    layer->setGeometry(0, 0, 900, 560);
    const DateTime now = galleryClock().now();
    layer->setCursors(
        {{1, {"Ann Lee", "ann@example.com", std::nullopt, kPink}, {160, 140}, now},
            {2, {"Bo Chen", "bo@example.com", std::nullopt, kCyan}, {520, 220}, now},
            {3, {"Cy Young", "cy@example.com", std::nullopt, kLime}, {300, 380}, now}},
        1);
    layer->setNeutralColor(ui::appThemeOf(page).palette.textMuted);
    // Bo's name tag is open, as when the mouse rests on his avatar.
    layer->entry(2)->cursor()->setHovered(true);
    return page;
}

GALLERY_PAGE(presence_sidebar_dots, 320, 140)
{
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    const ui::AppTheme theme = ui::appThemeOf(page);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, theme.palette.bar);
    page->setPalette(palette);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    const std::pair<const char *, QList<ui::ItemPresenceBadge::Viewer>> rows[] = {
        {"Roadmap", {{"Ann Lee", kPink}}},
        {"Launch plan", {{"Ann Lee", kPink}, {"Bo", kCyan}, {"Cy", kLime}, {"Dana", kBlue}}},
    };
    for (const auto &[name, viewers] : rows) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(8, 6, 8, 6);
        auto *label = new QLabel(QString::fromLatin1(name));
        label->setFont(ui::bodyFont(13));
        QPalette text = label->palette();
        text.setColor(QPalette::WindowText, theme.palette.text);
        label->setPalette(text);
        line->addWidget(label, 1);
        auto *badge = new ui::ItemPresenceBadge;
        badge->setRingColor(theme.palette.bar);
        badge->setViewers(viewers);
        line->addWidget(badge, 0, Qt::AlignVCenter);
        column->addWidget(row);
    }
    column->addStretch(1);
    return page;
}

GALLERY_PAGE(presence_canvas, 1100, 640)
{
    QCursor::setPos(-1000, -1000);
    CanvasProfile &profile = canvasProfile();
    const auto id = [&](const char *label) { return profile.ids.value(QString::fromUtf8(label)); };
    auto *canvas = new brainstorm::BrainstormCanvas(*profile.stores);
    // The canvas keeps a theme of its own; the gallery's is the application's.
    const ui::AppTheme theme = ui::appThemeOf(nullptr);
    canvas->setTheme(theme);

    // Ann drags "Ship" down and right; Bo draws a rubber band over "Docs", which he has
    // selected; Cy drags a connection out of "Build"; Dee, out of sight, has "Research" selected.
    brainstorm::NodeDraft moved;
    moved.itemId = id("Ship");
    moved.x = 610;
    moved.y = 500;
    canvas->setRemoteDrafts({{moved.itemId, moved}});
    canvas->setPeerActivity({{id("Ship"), {kPink, true}}, {id("Docs"), {kCyan, false}},
        {id("Research"), {kBlue, false}}});
    canvas->setPeerMarquees({{QRectF(100, 420, 250, 150), kCyan}});
    canvas->setPeerLinks({{kLime,
        brainstorm::LinkPreview {
            id("Build"), QStringLiteral("right"), 980, 230, std::nullopt, std::nullopt}}});

    QWidget *surface = canvas->canvasView()->viewport();
    auto *offscreen = new ui::OffscreenPeerLayer(surface);
    offscreen->setVisibleRect([canvas](QSizeF size) {
        return canvas->viewportControl().viewport().visibleCanvasRect(size);
    });
    offscreen->setPeers({{11, "Dee Hall", kBlue, {2600, 300}}, {12, "Eli", kTeal, {1500, -1200}},
        {13, "Fay Moss", kYellow, {-900, 200}}, {14, "Gus", kPink, {300, 2400}}});
    auto *layer = new ui::RemoteCursorLayer(galleryClock(), surface);
    const DateTime now = galleryClock().now();
    layer->setCursors(
        {{1, {"Ann Lee", "ann@example.com", std::nullopt, kPink}, {680, 525}, now},
            {2, {"Bo Chen", "bo@example.com", std::nullopt, kCyan}, {350, 570}, now},
            {3, {"Cy Young", "cy@example.com", std::nullopt, kLime}, {980, 230}, now}},
        1);
    layer->setNeutralColor(theme.palette.textMuted);
    layer->entry(2)->cursor()->setHovered(true);
    new LayerFit(surface, {offscreen, layer});
    return canvas;
}
