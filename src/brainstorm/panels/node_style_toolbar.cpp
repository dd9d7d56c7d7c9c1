/*
 * Draws a small floating bar with a fill swatch, a border swatch and a delete button, plus a
 * second box for a colour picker, and reports presses, previews and picks through callbacks. A
 * swatch press sets m_openPanel, rebuilds the picker, refreshes the swatches and then moves the
 * size towards targetSize(), in that order, because targetSize() reads both the picker and the
 * row. The size on screen is m_shownSize, which applyGeometry() turns into a rectangle at the
 * anchor before the boxes, the mask and the shadow are laid out. The shadow is a sibling widget
 * under the bar, so moves, resizes, shows and hides have to be passed on to it.
 */
#include "brainstorm/panels/node_style_toolbar.h"

#include "ui/buttons/tap_target.h"
#include "ui/color/color_picker_popover.h"
#include "ui/layout/popup_placement.h"
#include "ui/theme/icons.h"
#include "ui/theme/palette_colors.h"
#include "ui/theme/shadows.h"
#include "ui/theme/themed_border.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tav::brainstorm {

namespace {

constexpr int kRadius = 8;
constexpr int kPadX = 8;
constexpr int kPadY = 6;
constexpr int kGap = 8;
constexpr int kDividerHeight = 18;
// The shadow layer reaches this far past the bar on each side, which gives the blur room outside
// the boxes.
constexpr int kShadowMargin = 80;
constexpr char32_t kFillIcon = 0xF41C;
constexpr char32_t kBorderIcon = ui::icons::square;
constexpr char32_t kNoneIcon = ui::icons::ban;
constexpr char32_t kTrashIcon = ui::icons::trash;

ui::AppTheme themeOf(const QWidget *w)
{
    return ui::appThemeOf(w);
}

// The floating panel look: radius 8, the raised colour, a 1 px outline and the themed border.
void paintPanel(QPainter &p, const QRectF &box, const ui::AppTheme &theme)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme.palette.border, 1));
    p.setBrush(theme.palette.raised);
    // The half pixel inset puts the middle of the 1 px pen inside the box, so the outline is
    // neither cut off at the widget's edge nor smeared over two pixels.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    ui::themedBorder(theme, kRadius).paint(p, box);
}

QList<ui::BoxShadow> panelShadows(const ui::AppTheme &theme)
{
    // With no shadows in the list, StyleShadowLayer paints nothing on dark palettes.
    if (theme.palette.isDark)
        return {};
    return {ui::BoxShadow {QColor(0, 0, 0, 0x33), QPointF(0, 2), 4, 0},
        ui::BoxShadow {QColor(0, 0, 0, 0x1F), QPointF(0, 16), 40, 0}};
}

} // namespace

namespace detail {

// A colour swatch of the bar: an icon, a 6 px gap and a 22 × 22 square in the colour.
class StyleSwatch : public ui::TapTarget
{
public:
    StyleSwatch(bool fill, std::function<void()> onTap, QWidget *parent)
        : TapTarget(std::move(onTap), parent)
        , m_fill(fill)
    {
        setObjectName(fill ? QStringLiteral("fillSwatch") : QStringLiteral("borderSwatch"));
        setCursor(Qt::PointingHandCursor);
        // 2 + 13 + 6 + 22 + 2 = 45 px wide and 26 px high. paintEvent() places the icon and the
        // square with the same numbers, so both have to change together.
        setFixedSize(2 + 13 + 6 + 22 + 2, 2 + 22 + 2);
    }

    // A negative value stands for no colour. The canvas may set the same state again and again, so
    // an unchanged one costs no repaint.
    void setState(qint64 value, bool open)
    {
        if (value == m_value && open == m_open)
            return;
        m_value = value;
        m_open = open;
        update();
    }
    qint64 value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto theme = themeOf(this);
        const auto &pal = theme.palette;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isHovered()) {
            p.setPen(Qt::NoPen);
            p.setBrush(pal.hover);
            p.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        const QColor ink = m_open ? pal.text : pal.textMuted;
        const QColor frame = m_open ? pal.text : pal.border;
        ui::drawGlyph(p, QRectF(2, 2, 13, 22), m_fill ? kFillIcon : kBorderIcon, 13, ink);
        const QRectF square(2 + 13 + 6, 2, 22, 22);
        p.setPen(QPen(frame, 2));
        p.setBrush(m_value < 0 ? pal.card : ui::paletteColor(m_value));
        // Inset by 1 px, half the pen's width, so the 2 px frame stays within the 22 px square.
        p.drawRoundedRect(square.adjusted(1, 1, -1, -1), 4, 4);
        // Only the border swatch marks a missing colour with an icon; an empty fill is just the
        // card colour.
        if (!m_fill && m_value < 0)
            ui::drawGlyph(p, square, kNoneIcon, 12, pal.textMuted);
    }

private:
    bool m_fill;
    qint64 m_value = -1;
    bool m_open = false;
};

// The trash button with its "Delete" tooltip after 400 ms under the pointer.
class StyleDeleteButton : public ui::TapTarget
{
public:
    StyleDeleteButton(std::function<void()> onTap, QWidget *parent)
        : TapTarget(std::move(onTap), parent)
        , m_tip(new QTimer(this))
    {
        setObjectName(QStringLiteral("deleteButton"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(4 + 15 + 4, 4 + 15 + 4);
        m_tip->setSingleShot(true);
        m_tip->setInterval(400);
        connect(m_tip, &QTimer::timeout, this, [this] {
            QToolTip::showText(
                mapToGlobal(QPoint(width() / 2, height() + 4)), QStringLiteral("Delete"), this);
        });
    }
    bool tipPending() const { return m_tip->isActive(); }

protected:
    // Leaving within 400 ms stops the timer, so a pointer that only crosses the button never
    // brings up the tooltip; leaving later hides the one on show.
    void hoverChanged() override
    {
        if (isHovered()) {
            m_tip->start();
        } else {
            m_tip->stop();
            QToolTip::hideText();
        }
        update();
    }
    void paintEvent(QPaintEvent *) override
    {
        const auto &pal = themeOf(this).palette;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isHovered()) {
            p.setPen(Qt::NoPen);
            p.setBrush(pal.hover);
            p.drawRoundedRect(QRectF(rect()), 4, 4);
        }
        ui::drawGlyph(p, QRectF(rect()), kTrashIcon, 15, pal.textSecondary);
    }

private:
    QTimer *m_tip;
};

// The row of the bar in its panel.
class StyleBarBox : public QWidget
{
public:
    // The flag handed to onSwatch is true for fill and false for border, the same coding as
    // m_openPanel in NodeStyleToolbar. The three controls are children of this box, so Qt deletes
    // them with it.
    StyleBarBox(std::function<void(bool)> onSwatch, std::function<void()> onDelete, QWidget *parent)
        : QWidget(parent)
        , fill(new StyleSwatch(
              true, [onSwatch] { onSwatch(true); }, this))
        , border(new StyleSwatch(
              false, [onSwatch] { onSwatch(false); }, this))
        , trash(new StyleDeleteButton(std::move(onDelete), this))
    {
        setObjectName(QStringLiteral("styleBar"));
    }

    void setFillShown(bool shown)
    {
        fill->setVisible(shown);
        // Kept as a flag of its own because isVisible() is also false while the bar around the
        // swatch is hidden, and rowSize() must be right then too.
        m_fillShown = shown;
        layoutRow();
    }

    // With the fill swatch: 8 + 45 + 8 + 45 + 8 + 1 + 8 + 23 + 8 = 154 px wide; without it 53 px
    // less, 101. The height is 6 + 26 + 6 = 38. layoutRow() walks the same sum, so a change to one
    // belongs in the other.
    QSize rowSize() const
    {
        int w = kPadX + (m_fillShown ? fill->width() + kGap : 0) + border->width() + kGap + 1 + kGap
            + trash->width() + kPadX;
        return {w, kPadY + border->height() + kPadY};
    }

    // Walks x from left to right: fill at 8, border at 61, divider at 114 and trash at 123, or
    // border at 8, divider at 61 and trash at 70 without the fill swatch. The divider is no
    // widget, so its x is kept for paintEvent().
    void layoutRow()
    {
        int x = kPadX;
        const int h = rowSize().height();
        if (m_fillShown) {
            fill->move(x, (h - fill->height()) / 2);
            x += fill->width() + kGap;
        }
        border->move(x, (h - border->height()) / 2);
        x += border->width() + kGap;
        m_dividerX = x;
        x += 1 + kGap;
        trash->move(x, (h - trash->height()) / 2);
    }

    StyleSwatch *fill;
    StyleSwatch *border;
    StyleDeleteButton *trash;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto theme = themeOf(this);
        QPainter p(this);
        paintPanel(p, QRectF(rect()), theme);
        p.setPen(Qt::NoPen);
        p.setBrush(theme.palette.border);
        p.drawRect(QRectF(m_dividerX, (height() - kDividerHeight) / 2.0, 1, kDividerHeight));
    }

private:
    bool m_fillShown = true;
    int m_dividerX = 0;
};

// The second panel, holding the colour picker.
class StylePanelBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintPanel(p, QRectF(rect()), themeOf(this));
    }
};

// The shadows of the bar and its panel, under them on light palettes. It takes no pointer, so
// the canvas beneath it stays reachable.
class StyleShadowLayer : public QWidget
{
public:
    explicit StyleShadowLayer(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("styleBarShadow"));
    }

    // The boxes are in this layer's own coordinates. When the bar only moves they stay equal, so
    // the early return keeps the drawn image; a new box or palette drops it, and the next paint
    // draws it again.
    void setBoxes(const QList<QRect> &boxes, const ui::AppTheme &theme)
    {
        const auto shadows = panelShadows(theme);
        if (boxes == m_boxes && shadows == m_shadows)
            return;
        m_boxes = boxes;
        m_shadows = shadows;
        m_image = QImage();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_shadows.isEmpty() || m_boxes.isEmpty())
            return;
        // The blur is costly: it is drawn once per size and reused while the bar moves.
        if (m_image.size() != size()) {
            m_image = QImage(size(), QImage::Format_ARGB32_Premultiplied);
            m_image.fill(Qt::transparent);
            QPainter ip(&m_image);
            for (const QRect &box : m_boxes)
                ui::paintBoxShadows(ip, QRectF(box), kRadius, m_shadows);
            // Clears the shadow from the inside of each box once both are drawn, so neither box's
            // shadow shows through the other. The 2 px rim is left so that no gap opens at the
            // boxes' edges.
            ip.setCompositionMode(QPainter::CompositionMode_Clear);
            for (const QRect &box : m_boxes)
                ip.fillRect(box.adjusted(2, 2, -2, -2), Qt::transparent);
        }
        QPainter p(this);
        p.drawImage(0, 0, m_image);
    }

private:
    QList<QRect> m_boxes;
    QList<ui::BoxShadow> m_shadows;
    QImage m_image;
};

} // namespace detail

// The bar and the panel box are children of this widget and live as long as it does; the picker is
// made only when a swatch opens. The final updateSwatches() gives the row its size before any
// nodes are set.
NodeStyleToolbar::NodeStyleToolbar(Callbacks callbacks, QWidget *parent)
    : QWidget(parent)
    , m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("nodeStyleToolbar"));
    m_bar = new detail::StyleBarBox([this](bool fill) { pressSwatch(fill); },
        [this] {
            if (m_callbacks.onDelete)
                m_callbacks.onDelete();
        },
        this);
    m_panel = new detail::StylePanelBox(this);
    m_panel->setObjectName(QStringLiteral("stylePanel"));
    m_panel->hide();
    if (parent) {
        // The shadow spreads beyond this widget's bounds and mask, so it has to be a child of the
        // parent. Without a parent there is no shadow, and m_shadow stays null.
        m_shadow = new detail::StyleShadowLayer(parent);
        m_shadow->stackUnder(this);
    }

    m_sizeAnimation = new QVariantAnimation(this);
    m_sizeAnimation->setDuration(kAnimationMs);
    QEasingCurve ease(QEasingCurve::BezierSpline);
    // The ease-out curve: the size changes quickly at first and slows down towards the end.
    ease.addCubicBezierSegment({0, 0}, {0.58, 1}, {1, 1});
    m_sizeAnimation->setEasingCurve(ease);
    connect(m_sizeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_shownSize = v.toSizeF();
        applyGeometry();
    });
    updateSwatches();
}

// The layer belongs to the parent, so it would outlive the bar if it were not deleted here. If the
// parent has deleted it already, the QPointer is null and the delete does nothing.
NodeStyleToolbar::~NodeStyleToolbar()
{
    delete m_shadow.data();
}

QWidget *NodeStyleToolbar::fillSwatch() const
{
    return m_bar->fill;
}

QWidget *NodeStyleToolbar::borderSwatch() const
{
    return m_bar->border;
}

QWidget *NodeStyleToolbar::deleteButton() const
{
    return m_bar->trash;
}

ui::ColorPickerPopover *NodeStyleToolbar::picker() const
{
    return m_picker;
}

QWidget *NodeStyleToolbar::barBox() const
{
    return m_bar;
}

// An open panel survives a new node list: its picker is kept and only given the new value, so it
// is not rebuilt under the pointer. The swatches come before animateToTarget(), since showing or
// hiding the fill swatch changes the row's width.
void NodeStyleToolbar::setNodes(const QList<BrainstormNode> &nodes)
{
    m_nodes = nodes;
    // A fill panel has nothing to colour once only pen strokes are left.
    if (m_openPanel == true && !showsFillSwatch(nodes))
        closePanel();
    updateSwatches();
    if (m_picker && m_openPanel)
        m_picker->setValue(swatchValue(m_nodes, *m_openPanel));
    animateToTarget();
}

// The first call also sets the size, as there is none to draw yet. Later calls with the same
// placement return at once; a new placement moves the bar at the size it has now, even in the
// middle of an animation.
void NodeStyleToolbar::place(const StyleToolbarPlacement &placement)
{
    if (m_sized && placement == m_placement)
        return;
    m_placement = placement;
    if (!m_sized)
        animateToTarget();
    applyGeometry();
}

// Before the bar has a size the room is only stored; the first applyGeometry() takes it into
// account.
void NodeStyleToolbar::setRoom(const std::optional<QRect> &room)
{
    if (room == m_room)
        return;
    m_room = room;
    if (m_sized)
        applyGeometry();
}

// panelAfterPress() decides from the open panel and the pressed swatch which panel is open next. A
// running preview is ended first, because the picker it came from is about to go.
void NodeStyleToolbar::pressSwatch(bool fill)
{
    m_openPanel = panelAfterPress(m_openPanel, fill);
    if (m_callbacks.onHoverColour)
        m_callbacks.onHoverColour(std::nullopt);
    rebuildPanel();
    updateSwatches();
    animateToTarget();
}

void NodeStyleToolbar::closePanel()
{
    m_openPanel.reset();
    rebuildPanel();
    updateSwatches();
    animateToTarget();
}

// Drops the old picker and, if a panel is open, makes a new one for it. It does not touch the
// bar's size, so callers follow it with updateSwatches() and animateToTarget().
void NodeStyleToolbar::rebuildPanel()
{
    if (m_picker) {
        // The picker may be reporting the pick that closes it: it goes after this turn.
        m_picker->hide();
        m_picker->setParent(nullptr);
        m_picker->deleteLater();
        m_picker = nullptr;
    }
    if (!m_openPanel) {
        m_panel->hide();
        return;
    }
    const bool fill = *m_openPanel;
    ui::ColorPickerPopover::Options options;
    options.value = swatchValue(m_nodes, fill);
    options.noneLabel = clearEntryLabel(fill);
    // The panel can be closed while a retired picker still lives until its deferred deletion; the
    // m_openPanel check ignores what it reports then.
    options.onPreview = [this](std::optional<qint64> value) {
        if (!m_callbacks.onHoverColour || !m_openPanel)
            return;
        if (value)
            m_callbacks.onHoverColour(SwatchPreview {*m_openPanel, *value});
        else
            m_callbacks.onHoverColour(std::nullopt);
    };
    // Ends the preview, then stores the colour, then closes the panel. Which panel is open is read
    // before the callbacks run, as they may change it. onChange may even delete the bar, so the
    // QPointer is tested before closePanel() touches any member.
    options.onSelect = [this](qint64 value) {
        if (!m_openPanel)
            return;
        const bool fill = *m_openPanel;
        if (m_callbacks.onHoverColour)
            m_callbacks.onHoverColour(std::nullopt);
        QPointer<NodeStyleToolbar> self(this);
        if (m_callbacks.onChange)
            m_callbacks.onChange(StyleChange {fill, value});
        if (self)
            closePanel();
    };
    m_picker = new ui::ColorPickerPopover(options, m_panel);
    // Leaves the panel's 1 px outline free; the QSize(2, 2) added in targetSize() and
    // layoutChildren() is this pixel on both sides.
    m_picker->move(1, 1);
    m_picker->installEventFilter(this);
    m_picker->show();
    m_panel->show();
}

// m_openPanel is an optional: when empty it equals neither true nor false, so neither swatch is
// drawn as open. Testing it as !m_openPanel for the border would mark that swatch while everything
// is closed.
void NodeStyleToolbar::updateSwatches()
{
    m_bar->setFillShown(showsFillSwatch(m_nodes));
    m_bar->fill->setState(swatchValue(m_nodes, true), m_openPanel == true);
    m_bar->border->setState(swatchValue(m_nodes, false), m_openPanel == false);
    m_bar->resize(m_bar->rowSize());
    m_bar->layoutRow();
}

// The row alone, or the row, the gap and the panel stacked. With a 154 × 38 row and a 200 × 300
// picker the panel is 202 × 302, and the whole is 202 wide and 38 + 6 + 302 = 346 high.
QSize NodeStyleToolbar::targetSize() const
{
    const QSize row = m_bar->rowSize();
    if (!m_openPanel || !m_picker)
        return row;
    const QSize picker = m_picker->sizeHint().expandedTo(m_picker->minimumSize());
    const QSize panel = picker + QSize(2, 2);
    return {std::max(row.width(), panel.width()), row.height() + kPanelGap + panel.height()};
}

void NodeStyleToolbar::animateToTarget()
{
    const QSizeF target(targetSize());
    // Nobody sees a hidden bar grow, and a bar without a size has nothing to grow from, so both
    // take the target at once.
    if (!m_sized || !isVisible()) {
        m_sizeAnimation->stop();
        m_shownSize = target;
        m_sized = true;
        applyGeometry();
        return;
    }
    // Already on the way there: starting again would give each call a fresh 160 ms and hold the
    // bar back if the nodes are set often.
    if (m_sizeAnimation->state() == QAbstractAnimation::Running
        && m_sizeAnimation->endValue().toSizeF() == target)
        return;
    // The size is right, but the row or the panel inside may have changed, so the children are
    // laid out again.
    if (target == m_shownSize && m_sizeAnimation->state() != QAbstractAnimation::Running) {
        applyGeometry();
        return;
    }
    m_sizeAnimation->stop();
    // Starts from the size now on screen, so a change of target in mid-animation causes no jump.
    m_sizeAnimation->setStartValue(m_shownSize);
    m_sizeAnimation->setEndValue(target);
    m_sizeAnimation->start();
}

// Centres the box on the anchor's x and puts its bottom edge (above the nodes) or top edge (below)
// at the anchor's y. For an anchor at (300, 200) and a size of 154 × 38, x is 223 and y is 162
// above or 200 below. Sizes are rounded up so that a fractional animation step cuts nothing off.
void NodeStyleToolbar::applyGeometry()
{
    const int w = static_cast<int>(std::ceil(m_shownSize.width()));
    const int h = static_cast<int>(std::ceil(m_shownSize.height()));
    const int x = static_cast<int>(std::lround(m_placement.anchor.x() - w / 2.0));
    const int y = static_cast<int>(
        std::lround(m_placement.below ? m_placement.anchor.y() : m_placement.anchor.y() - h));
    QRect box(x, y, w, h);
    if (m_room)
        box = ui::keptInside(QRectF(box), QRectF(*m_room)).toRect();
    setGeometry(box);
    // Called directly because setGeometry() sends no resize event when the size stays the same.
    layoutChildren();
}

void NodeStyleToolbar::layoutChildren()
{
    // The row sits on the edge nearest the nodes; the panel grows away from them.
    const QSize row = m_bar->rowSize();
    const int w = width();
    const int h = height();
    m_bar->setGeometry(
        (w - row.width()) / 2, m_placement.below ? 0 : h - row.height(), row.width(), row.height());
    if (m_picker && m_openPanel) {
        const QSize panel = m_picker->sizeHint().expandedTo(m_picker->minimumSize()) + QSize(2, 2);
        // Above the nodes the panel is placed from the bottom, so py is negative while the bar is
        // shorter than its target: at height 100 with a 302 px panel it is 100 - 38 - 6 - 302 =
        // -246. The widget's edge cuts off the rest, and the panel appears from the row outwards.
        const int py = m_placement.below ? row.height() + kPanelGap
                                         : h - row.height() - kPanelGap - panel.height();
        m_panel->setGeometry((w - panel.width()) / 2, py, panel.width(), panel.height());
    }
    // The room beside the row and between the boxes leaves the pointer to the canvas.
    QRegion mask(m_bar->geometry());
    if (m_panel->isVisibleTo(this))
        mask += m_panel->geometry();
    setMask(mask);
    updateShadow();
}

// Fits the layer around the bar in the parent's coordinates, then hands it the boxes moved by the
// margin, since the bar's top left corner lies at (80, 80) inside the layer.
void NodeStyleToolbar::updateShadow()
{
    if (!m_shadow)
        return;
    const QRect outer
        = geometry().adjusted(-kShadowMargin, -kShadowMargin, kShadowMargin, kShadowMargin);
    m_shadow->setGeometry(outer);
    QList<QRect> boxes;
    const QPoint offset(kShadowMargin, kShadowMargin);
    // Only the parts of the boxes inside the bar's current size cast a shadow.
    const QRect clip(offset, size());
    boxes.append(m_bar->geometry().translated(offset).intersected(clip));
    if (m_panel->isVisibleTo(this))
        boxes.append(m_panel->geometry().translated(offset).intersected(clip));
    // The panel can lie wholly outside the current size, for example at y 44 while the bar is
    // still 38 high; it then casts no shadow.
    boxes.removeIf([](const QRect &r) { return r.isEmpty(); });
    m_shadow->setBoxes(boxes, themeOf(this));
    // The layer is shown and hidden with the bar, and put back directly beneath it whenever that
    // changes.
    if (m_shadow->isVisible() != isVisible()) {
        m_shadow->setVisible(isVisible());
        m_shadow->stackUnder(this);
    }
}

// The layer is no child of the bar, so it does not move along by itself.
void NodeStyleToolbar::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    updateShadow();
}

void NodeStyleToolbar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void NodeStyleToolbar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateShadow();
}

void NodeStyleToolbar::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_shadow)
        m_shadow->hide();
}

// Takes the new size without an animation, so the box keeps up with the picker. A picker already
// replaced is no longer m_picker, and its late events are ignored. The event itself always goes on
// to the picker's own handling unless the base class filters it.
bool NodeStyleToolbar::eventFilter(QObject *watched, QEvent *event)
{
    // The picker grows when its custom colour section opens: the bar follows.
    if (watched == m_picker && event->type() == QEvent::Resize
        && m_sizeAnimation->state() != QAbstractAnimation::Running) {
        m_shownSize = QSizeF(targetSize());
        applyGeometry();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tav::brainstorm
