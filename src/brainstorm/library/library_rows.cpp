/*
 * Draws the rows of the brainstorm tree and turns mouse and drag events into actions. LibraryRow
 * holds the shared course: a press starts a timer, a release before it fires is a tap, and a timer
 * that runs out starts a drag whose payload other rows may accept and receive. The subclasses
 * supply the payload, the card under the pointer, the test for drops and what a tap or drop does.
 * Changes go through the tree and its stores, and painting follows the hover, drop and selection
 * state.
 */
#include "brainstorm/library/library_rows.h"

#include "brainstorm/library/brainstorm_tree.h"
#include "brainstorm/library/library_menus.h"
#include "brainstorm/library/library_operations.h"
#include "model/repositories/collapsed_folders_notifier.h"
#include "model/repositories/stores.h"
#include "ui/presence/item_presence_badge.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/colors.h"
#include "ui/theme/shadows.h"
#include "ui/theme/themed_border.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QDragEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace tav::brainstorm {

namespace {

constexpr char32_t kExpandedGlyph = 0xF1F5;
constexpr char32_t kCollapsedGlyph = 0xF1FB;
constexpr char32_t kFolderOpenGlyph = 0xF30A;
constexpr char32_t kFolderClosedGlyph = 0xF2F8;
constexpr char32_t kBrainstormGlyph = 0xF331;
constexpr char32_t kMoreGlyph = 0xF3EE;
constexpr char32_t kPlusGlyph = 0xF45E;
constexpr double kIndentPerLevel = 12;

// Works on its own copy, so the palette colour passed in keeps its alpha.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

void fillRounded(QPainter &p, const QRectF &r, double radius, const QColor &fill)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, fill);
}

} // namespace

// The room follows from those two figures: 40 px at the sides, 40 - 16 = 24 above and 40 + 16 = 56
// below. Callers must add the left and top room to their hot spot, or the card would sit off the
// pointer.
QMargins dragCardShadowRoom(const ui::AppTheme &theme)
{
    // The card shadows of a light palette reach 16 px down and blur 40 px; what lies further
    // out is too faint to see. A dark palette draws none.
    return theme.cardShadows().isEmpty() ? QMargins() : QMargins(40, 24, 40, 56);
}

// The size is worked out in logical pixels and only the pixmap is scaled. A card of 200 by 30 on a
// light palette needs 280 by 110, which at a ratio of 2 makes a pixmap of 560 by 220. The card's
// top-left corner inside it is returned through cardOrigin, also in logical pixels.
QPixmap paintDragCard(const ui::AppTheme &theme, const QSizeF &card, double radius, qreal dpr,
    const std::function<void(QPainter &)> &paintCard, QPoint &cardOrigin)
{
    const QMargins room = dragCardShadowRoom(theme);
    const QSizeF total(
        card.width() + room.left() + room.right(), card.height() + room.top() + room.bottom());
    QPixmap pixmap((total * dpr).toSize());
    pixmap.setDevicePixelRatio(dpr);
    // A new pixmap has undefined content, so it is cleared before the shadows blend into it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    cardOrigin = QPoint(room.left(), room.top());
    ui::paintBoxShadows(p, QRectF(cardOrigin, card), radius, theme.cardShadows());
    // From here the card's own corner is at 0, 0, so paintCard need not know about the shadow
    // room.
    p.translate(cardOrigin);
    paintCard(p);
    return pixmap;
}

// ---------------------------------------------------------------------------------------------
// LibraryRow

LibraryRow::LibraryRow(BrainstormTree &tree, TreeRow row, QWidget *parent)
    : QWidget(parent)
    , m_tree(tree)
    , m_row(std::move(row))
{
    setAttribute(Qt::WA_Hover);
    setAcceptDrops(true);
    m_longPress.setSingleShot(true);
    // The default hold for a drag; folder rows raise it in their constructor.
    m_longPress.setInterval(200);
    connect(&m_longPress, &QTimer::timeout, this, &LibraryRow::startDrag);
}

// For rows that are not dragged themselves: an empty pixmap, with the hot spot left as it came.
QPixmap LibraryRow::dragCard(QPoint &) const
{
    return {};
}

void LibraryRow::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void LibraryRow::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

void LibraryRow::mousePressEvent(QMouseEvent *event)
{
    if (m_dragging)
        return;
    // The context menu opens on the press, and returning here keeps a right click from arming the
    // long press or counting as a tap.
    if (event->button() == Qt::RightButton) {
        secondaryClicked(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_pressPos = event->position().toPoint();
    // Without the edit right or a payload the timer never starts, so however long the button is
    // held the release still counts as a tap.
    if (m_tree.canEdit() && dragPayload())
        m_longPress.start();
}

void LibraryRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    // Stopping the timer is what separates a tap from a drag. A release outside the row ends the
    // press without a tap.
    m_pressed = false;
    m_longPress.stop();
    if (rect().contains(event->position().toPoint()))
        tapped(event->position().toPoint());
}

void LibraryRow::startDrag()
{
    const std::optional<QString> payload = dragPayload();
    // Tested again because time has passed since the press: the edit right may have been withdrawn
    // while the button was held.
    if (!m_pressed || !payload || !m_tree.canEdit())
        return;
    // The press is used up by the drag, so a release that arrives afterwards is not taken for a
    // tap.
    m_pressed = false;
    m_dragging = true;
    update();
    // Starts as the grab point within the row; dragCard replaces it with a point within the card's
    // pixmap.
    QPoint hotSpot = m_pressPos;
    const QPixmap card = dragCard(hotSpot);
    // The drop can change the lists and so cost this row its life before startDrag returns; no
    // member may be touched until the guard has been checked.
    QPointer<LibraryRow> self(this);
    m_tree.startDrag(this, *payload, card, hotSpot);
    if (!self)
        return;
    m_dragging = false;
    update();
}

void LibraryRow::dragEnterEvent(QDragEnterEvent *event)
{
    const std::optional<QString> payload = libraryDragPayload(event->mimeData());
    if (!payload || !acceptsDrop(*payload)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_dropHovered = true;
    dropHoverChanged();
}

void LibraryRow::dragLeaveEvent(QDragLeaveEvent *)
{
    m_dropHovered = false;
    dropHoverChanged();
}

void LibraryRow::dropEvent(QDropEvent *event)
{
    // A drop arrives in place of a leave event, so the highlight has to be cleared here too, even
    // when the payload is then refused.
    m_dropHovered = false;
    dropHoverChanged();
    const std::optional<QString> payload = libraryDragPayload(event->mimeData());
    if (!payload || !acceptsDrop(*payload)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    dropped(*payload);
}

// ---------------------------------------------------------------------------------------------
// BrainstormFolderRow

BrainstormFolderRow::BrainstormFolderRow(BrainstormTree &tree, TreeRow row, QWidget *parent)
    : LibraryRow(tree, std::move(row), parent)
{
    setObjectName(QStringLiteral("folderRow:") + m_row.folder.id);
    setFixedHeight(30);
    setCursor(Qt::PointingHandCursor);
    // Folders are held longer than brainstorms before they move.
    setLongPressMs(500);
}

// In a row 240 px wide the button lies at x 212 and y 5. Painting and hit testing both use this
// rectangle, so they cannot drift apart.
QRect BrainstormFolderRow::plusButtonRect() const
{
    return QRect(width() - 8 - 20, (height() - 20) / 2, 20, 20);
}

// Wrapped by folderPayload so that a drop can tell it from a brainstorm's payload, which is the
// bare id.
std::optional<QString> BrainstormFolderRow::dragPayload() const
{
    return folderPayload(m_row.folder.id);
}

QPixmap BrainstormFolderRow::dragCard(QPoint &hotSpot) const
{
    // The folder chip: the folder icon and the name on the bar colour with an accent border and
    // the palette's highlight, its top-left corner at the pointer.
    const ui::AppTheme theme = ui::appThemeOf(this);
    const QFont font = ui::bodyFont(12);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(m_row.folder.name);
    // Padding, icon, gap, text and padding, rounded up to whole pixels: a name 50.3 px wide gives
    // 92.3, so a chip of 93 by 30.
    const QSizeF size(std::ceil(10 + 14 + 8 + textWidth + 10), 7 + 16 + 7);
    const QString name = m_row.folder.name;
    QPoint origin;
    QPixmap pixmap = paintDragCard(
        theme, size, 7, devicePixelRatioF(),
        [&](QPainter &p) {
            const QRectF box(QPointF(0, 0), size);
            QPainterPath path;
            // Inset by half the pen's width, so the 1 px border falls wholly inside the chip.
            path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
            p.fillPath(path, theme.palette.bar);
            p.setPen(QPen(ui::effectiveAccentColor(theme), 1));
            p.drawPath(path);
            ui::themedBorder(theme, 7).paint(p, box);
            ui::drawGlyph(p, QRectF(10, 7, 14, 16), kFolderClosedGlyph, 14, ui::argb(0xFFF59E0B));
            p.setFont(font);
            p.setPen(theme.palette.text);
            // The extra pixel keeps rounding in the text width from cutting the last letter.
            p.drawText(
                QRectF(10 + 14 + 8, 0, textWidth + 1, size.height()), Qt::AlignVCenter, name);
        },
        origin);
    hotSpot = origin;
    return pixmap;
}

void BrainstormFolderRow::tapped(const QPoint &pos)
{
    // The plus button is drawn only under the pointer, so it takes taps only then. A tap on it
    // opens the menu and leaves the folder as it is; a tap elsewhere folds or unfolds it.
    if (isHovered() && plusButtonRect().contains(pos)) {
        showFolderAddMenu(m_tree, m_row.folder, this, plusButtonRect());
        return;
    }
    m_tree.collapsed().toggleFolderCollapsed(m_row.folder.id);
}

void BrainstormFolderRow::secondaryClicked(const QPoint &globalPos)
{
    if (m_tree.canEdit())
        showBrainstormContextMenu(m_tree, m_row.folder, globalPos, false);
}

bool BrainstormFolderRow::acceptsDrop(const QString &payload) const
{
    return folderRowAccepts(payload, m_row.folder.id);
}

void BrainstormFolderRow::dropped(const QString &payload)
{
    // The tree and the id are taken out of the row first, so the expansion after the drop reads
    // nothing from the row, even if the changed lists have replaced it by then.
    BrainstormTree &tree = m_tree;
    const QString id = m_row.folder.id;
    dropOnFolder(tree.stores(), payload, id);
    tree.collapsed().expandBrainstormFolder(id);
}

void BrainstormFolderRow::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    const QColor accent = ui::effectiveAccentColor(theme);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half of the 1.5 px drop border, so that the stroke is not cut at the widget's edge.
    const QRectF bounds = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    // A drop target outranks mere hover. At rest the fill is the hover colour with zero alpha, not
    // plain transparent, so a blend between the two changes the alpha alone.
    const QColor background = isDropHovered() ? withAlpha(accent, 0.12)
        : isHovered()                         ? theme.palette.hover
                                              : withAlpha(theme.palette.hover, 0);
    // Compared first, since every repaint passes here and the same target must not be set again.
    // The flag is false for the first paint only.
    if (background != m_background.target())
        m_background.setTarget(background, m_painted);
    m_painted = true;
    fillRounded(p, bounds, 6, m_background.value());
    if (isDropHovered()) {
        p.setPen(QPen(accent, 1.5));
        p.drawRoundedRect(bounds, 6, 6);
    }
    // At depth 2 the arrow starts at 8 + 24 = 32, the folder icon at 48 and the name at 68.
    double x = 8 + kIndentPerLevel * m_row.depth;
    const double h = height();
    ui::drawGlyph(p, QRectF(x, 0, 12, h), m_row.isCollapsed ? kCollapsedGlyph : kExpandedGlyph, 12,
        theme.palette.textMuted);
    x += 12 + 4;
    ui::drawGlyph(p, QRectF(x, 0, 14, h), m_row.isCollapsed ? kFolderClosedGlyph : kFolderOpenGlyph,
        14, isDropHovered() ? accent : theme.palette.textSecondary);
    x += 14 + 6;
    const bool showPlus = isHovered() && !isDropHovered();
    // Both cases come to 28 px, so the name is elided at the same place whether the plus button or
    // the count stands at the end.
    const double trailing = showPlus ? 20 + 8 : 28;
    p.setFont(ui::bodyFont(12, 600));
    p.setPen(theme.palette.text);
    // The lower bound of 0 covers deep rows in a narrow sidebar, where the subtraction would go
    // negative.
    const QRectF nameRect(x, 0, std::max(0.0, width() - x - trailing - 4), h);
    p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(p.font()).elidedText(m_row.folder.name, Qt::ElideRight, nameRect.width()));
    if (showPlus) {
        ui::drawGlyph(p, plusButtonRect(), kPlusGlyph, 13, theme.palette.textSecondary);
    } else {
        p.setFont(ui::bodyFont(10));
        p.setPen(theme.palette.textMuted);
        p.drawText(QRectF(width() - 8 - 24, 0, 24, h), Qt::AlignRight | Qt::AlignVCenter,
            QString::number(m_row.brainstormCount));
    }
}

// ---------------------------------------------------------------------------------------------
// BrainstormRow

BrainstormRow::BrainstormRow(BrainstormTree &tree, TreeRow row, QWidget *parent)
    : LibraryRow(tree, std::move(row), parent)
{
    setObjectName(QStringLiteral("brainstormRow:") + m_row.brainstorm.id);
    setFixedHeight(34);
    setCursor(Qt::PointingHandCursor);
    // The row owns the badge as its child. It must exist before refreshPresence and before a
    // resize event, as both reach for it.
    m_badge = new ui::ItemPresenceBadge(this);
    m_badge->setObjectName(QStringLiteral("presenceBadge"));
    refreshPresence();
}

// Reads the viewers afresh from the tree and places the badge. The place depends on the hover
// state and the row's width, which is why the enter, leave and resize handlers call this as well.
void BrainstormRow::refreshPresence()
{
    QList<ui::ItemPresenceBadge::Viewer> viewers;
    for (const CoViewer &viewer : m_tree.coViewersOf(m_row.brainstorm.id))
        viewers.append({viewer.name, viewer.color});
    // An unchanged list is not handed over again, as this runs on every hover and resize.
    if (viewers != m_badge->viewers())
        m_badge->setViewers(viewers);
    m_badge->setRingColor(ui::appThemeOf(this).palette.bar);
    // In the more button's place while the row is not hovered.
    const QRect place = presenceBadgeRect();
    m_badge->setVisible(!place.isEmpty());
    if (!place.isEmpty())
        m_badge->setGeometry(place);
}

void BrainstormRow::enterEvent(QEnterEvent *event)
{
    // The base class goes first: it updates the hover state from which the badge's place is then
    // worked out.
    LibraryRow::enterEvent(event);
    refreshPresence();
}

void BrainstormRow::leaveEvent(QEvent *event)
{
    LibraryRow::leaveEvent(event);
    refreshPresence();
}

void BrainstormRow::resizeEvent(QResizeEvent *event)
{
    LibraryRow::resizeEvent(event);
    refreshPresence();
}

// Centred in the upper 30 px, not in the full height of 34, because the last 4 px are not part of
// the painted row. That puts the button at y 5.
QRect BrainstormRow::moreButtonRect() const
{
    return QRect(width() - 8 - 20, (30 - 20) / 2, 20, 20);
}

// The bare id, without a marker; BrainstormDropGap hands it on as a brainstorm id just as it is.
std::optional<QString> BrainstormRow::dragPayload() const
{
    return m_row.brainstorm.id;
}

QPixmap BrainstormRow::dragCard(QPoint &hotSpot) const
{
    // A 200 px card with the brainstorm icon and the name; it keeps the grab offset, and a
    // light palette lays its soft shadows under it.
    const ui::AppTheme theme = ui::appThemeOf(this);
    const QSizeF size(200, 30);
    const QString name = m_row.brainstorm.name;
    QPoint origin;
    QPixmap pixmap = paintDragCard(
        theme, size, 6, devicePixelRatioF(),
        [&](QPainter &p) {
            const QRectF r = QRectF(QPointF(0, 0), size).adjusted(0.75, 0.75, -0.75, -0.75);
            QPainterPath path;
            path.addRoundedRect(r, 6, 6);
            p.fillPath(path, theme.palette.raised);
            const QColor accent = ui::effectiveAccentColor(theme);
            p.setPen(QPen(accent, 1.5));
            p.drawPath(path);
            ui::drawGlyph(p, QRectF(10, 0, 14, size.height()), kBrainstormGlyph, 14, accent);
            p.setFont(ui::bodyFont(12));
            p.setPen(theme.palette.text);
            // Leaves 200 - 10 - 14 - 8 - 10 = 158 px for the name; a longer one is elided, as the
            // card does not grow.
            const QRectF nameRect(10 + 14 + 8, 0, size.width() - 10 - 14 - 8 - 10, size.height());
            p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(p.font()).elidedText(name, Qt::ElideRight, nameRect.width()));
        },
        origin);
    // The row's content starts at the indent but the card has none, so the indent is taken off the
    // grab point. A press at 70, 31 at depth 2 gives 46, 31; the clamp brings y to 29, and with a
    // light palette's origin of 40, 24 the hot spot is 86, 53. Without the clamp a grab in the
    // indent or the 4 px below would lie outside the card.
    const double indent = kIndentPerLevel * m_row.depth;
    hotSpot = origin
        + QPoint(int(std::clamp(m_pressPos.x() - indent, 0.0, size.width() - 1)),
            std::clamp(m_pressPos.y(), 0, int(size.height()) - 1));
    return pixmap;
}

void BrainstormRow::tapped(const QPoint &pos)
{
    if (isDragging())
        return;
    // As with the folder's plus button, the more button takes taps only while it shows; the menu
    // opens at the pointer, not at the button's corner.
    if (isHovered() && moreButtonRect().contains(pos)) {
        showBrainstormRowMenu(m_tree, m_row.brainstorm, this, mapToGlobal(pos));
        return;
    }
    m_tree.selectBrainstorm(m_row.brainstorm.id);
}

void BrainstormRow::secondaryClicked(const QPoint &globalPos)
{
    showBrainstormRowMenu(m_tree, m_row.brainstorm, this, globalPos);
}

void BrainstormRow::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    const QColor accent = ui::effectiveAccentColor(theme);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // While it is being dragged the row stays in its place, faded, and the card under the pointer
    // stands for it.
    if (isDragging())
        p.setOpacity(0.35);
    const double indent = kIndentPerLevel * m_row.depth;
    // 4 px below the row belong to the tree.
    const QRectF bounds(indent, 0, width() - indent, height() - 4);
    // Selection outranks hover here, so the selected row does not change its fill under the
    // pointer.
    const QColor background = m_row.selected ? withAlpha(accent, 0.12)
        : isHovered()                        ? theme.palette.hover
                                             : withAlpha(theme.palette.hover, 0);
    if (background != m_background.target())
        m_background.setTarget(background, m_painted);
    m_painted = true;
    fillRounded(p, bounds, 6, m_background.value());
    const bool lit = m_row.selected || isHovered();
    double x = indent + 10;
    ui::drawGlyph(p, QRectF(x, 0, 14, bounds.height()), kBrainstormGlyph, 14,
        lit ? accent : theme.palette.textMuted);
    x += 14 + 8;
    p.setFont(ui::bodyFont(12));
    p.setPen(lit ? theme.palette.text : theme.palette.textSecondary);
    // The room for the more button is kept free even when it is hidden, so the name does not shift
    // on hover. In a row 240 px wide at depth 1 the name starts at 44 and gets 164 px.
    const QRectF nameRect(x, 0, std::max(0.0, width() - x - 8 - 20 - 4), bounds.height());
    p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(p.font()).elidedText(
            m_row.brainstorm.name, Qt::ElideRight, nameRect.width()));
    if (isHovered()) {
        ui::drawGlyph(p, moreButtonRect(), kMoreGlyph, 14, theme.palette.textMuted);
        return;
    }
    // The co-workers present in this brainstorm show in the more button's place: the badge.
}

// Empty when the badge has no width or the more button has the place; refreshPresence reads an
// empty rectangle as "hide the badge". The width grows leftwards from 8 px off the right edge, and
// the 4 px below the row are left out of the centring.
QRect BrainstormRow::presenceBadgeRect() const
{
    const int badgeWidth = presenceBadgeWidth(m_tree.coViewersOf(m_row.brainstorm.id).size());
    if (badgeWidth == 0 || isHovered())
        return {};
    return QRect(
        width() - 8 - badgeWidth, (height() - 4 - kPresenceDot) / 2, badgeWidth, kPresenceDot);
}

// ---------------------------------------------------------------------------------------------
// BrainstormDropGap

BrainstormDropGap::BrainstormDropGap(BrainstormTree &tree, TreeRow row, QWidget *parent)
    : LibraryRow(tree, std::move(row), parent)
{
    setObjectName(QStringLiteral("gap"));
    setFixedHeight(4);
    m_grow = new QVariantAnimation(this);
    m_grow->setDuration(100);
    // Each step sets the fixed height, so the layout moves the rows below along with the growing
    // gap.
    connect(m_grow, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &height) { setFixedHeight(height.toInt()); });
}

bool BrainstormDropGap::acceptsDrop(const QString &payload) const
{
    return gapAccepts(payload);
}

void BrainstormDropGap::dropHoverChanged()
{
    // Starts from the present height, so that a pointer leaving midway, say at 6 px, shrinks the
    // gap from 6 to 4 without a jump to 8.
    m_grow->stop();
    m_grow->setStartValue(height());
    m_grow->setEndValue(isDropHovered() ? 8 : 4);
    m_grow->start();
    update();
}

void BrainstormDropGap::dropped(const QString &payload)
{
    // The position comes from the gap's row and the payload together, unlike a drop on a folder,
    // which gives no position.
    m_tree.stores().brainstorms().moveBrainstormToFolder(
        payload, m_row.gapFolderId, gapDropPosition(m_row, payload));
}

void BrainstormDropGap::paintEvent(QPaintEvent *)
{
    // At rest the gap is bare space between rows; the accent bar shows only while a payload it
    // accepts is over it.
    if (!isDropHovered())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    fillRounded(
        p, QRectF(rect()).adjusted(4, 0, -4, 0), 2, ui::effectiveAccentColor(ui::appThemeOf(this)));
}

// ---------------------------------------------------------------------------------------------
// FolderDropOutZone

FolderDropOutZone::FolderDropOutZone(BrainstormTree &tree, TreeRow row, QWidget *parent)
    : LibraryRow(tree, std::move(row), parent)
{
    setObjectName(QStringLiteral("dropOutZone"));
    setFixedHeight(48);
}

void FolderDropOutZone::dropped(const QString &payload)
{
    // No target folder means the top level, for a dragged folder as for a brainstorm.
    dropOnFolder(m_tree.stores(), payload, std::nullopt);
}

void FolderDropOutZone::paintEvent(QPaintEvent *)
{
    // The zone keeps its 48 px at all times and so can take a drop, but the frame and the hint
    // appear only while one hovers over it.
    if (!isDropHovered())
        return;
    const ui::AppTheme theme = ui::appThemeOf(this);
    const QColor accent = ui::effectiveAccentColor(theme);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    fillRounded(p, bounds, 6, withAlpha(accent, 0.12));
    // This pen also colours the hint text below, so the text is in the accent colour too.
    p.setPen(QPen(accent, 1.5));
    p.drawRoundedRect(bounds, 6, 6);
    p.setFont(ui::bodyFont(10));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Drag out of folder"));
}

} // namespace tav::brainstorm
