// Co-workers at work: three pointers over a dotted canvas backdrop (one with its name tag open),
// indicators for pointers out of sight on all four edges, and sidebar rows with one and three
// dots of co-viewers.

#include "gallery.h"

#include "base/clock.h"
#include "ui/item_presence_badge.h"
#include "ui/offscreen_peer_layer.h"
#include "ui/remote_cursor_layer.h"
#include "ui/typography.h"
#include "ui/view_context.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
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
