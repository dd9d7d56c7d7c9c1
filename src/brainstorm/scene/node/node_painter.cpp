/*
 * Draws a node for a given zoom, from a plain box on device pixels far out to the layered body
 * near by. The painter holds no copy of the node: inputs, size, tweens and hover state are read
 * from the item, and colours from its host, on each paint. Fill and border colours come from free
 * functions that also take a previewed palette index into account. SelectionOutline is a child
 * item that calls back into the painter, so the ring has one implementation whether the node or
 * the child draws it.
 */
#include "brainstorm/scene/node/node_painter.h"

#include "brainstorm/logic/geometry/node_geometry.h"
#include "brainstorm/scene/canvas_colors.h"
#include "brainstorm/scene/far_layer.h"
#include "brainstorm/scene/node/node_image_painter.h"
#include "brainstorm/scene/node/node_item.h"
#include "brainstorm/scene/node/node_item_host.h"
#include "brainstorm/scene/node/node_label_text.h"
#include "brainstorm/scene/node/node_tweens.h"
#include "ui/theme/themed_border.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionGraphicsItem>
#include <QTextDocument>

#include <algorithm>

namespace tav::brainstorm {

namespace {

// The bars of a label lie 8 units inside the body: within the corners of a radius up to this.
constexpr double kUnclippedBarRadius = 24.0;

// Falls back to 1 for a painter without a device; the result feeds the choice between text and
// bars.
double pixelRatioOf(const QPainter &p)
{
    return p.device() ? p.device()->devicePixelRatio() : 1.0;
}

// Drops the world transform, so callers copy it first and wrap the call in save and restore; the
// copy then places the box or ring on the device.
void enterDevicePixels(QPainter *p)
{
    p->resetTransform();
    p->setRenderHint(QPainter::Antialiasing, false);
}

} // namespace

QColor nodeFillColor(const NodeViewInputs &inputs, const CanvasColors &colors)
{
    const NodeFill fill = nodeFill(inputs.node, inputs.previewFillColorIndex);
    return fill.kind == NodeFill::Kind::transparent ? QColor(Qt::transparent)
        : fill.kind == NodeFill::Kind::card         ? colors.card
                                                    : CanvasColors::colorOf(fill.index);
}

std::optional<QColor> nodeBorderColor(const NodeViewInputs &inputs)
{
    const auto border = nodeBorderIndex(inputs.node, inputs.previewBorderColorIndex);
    if (!border)
        return std::nullopt;
    return CanvasColors::colorOf(*border);
}

// The types of QTransform are ordered by complexity, so this admits identity, shift and scale,
// mirrored scales included. A quarter turn already fails, as do shear and perspective.
bool alignedWithDevice(const QTransform &toDevice)
{
    return toDevice.type() <= QTransform::TxScale;
}

void NodePainter::paint(QPainter *p, double lod)
{
    const NodeViewInputs &in = m_item.m_in;
    // The far box carries no ring, so a node that draws its own outline takes the full route at
    // any zoom.
    if (lod < kFarNodeZoom && !NodeItem::outlineInPicture(in)) {
        paintFarBox(p);
        return;
    }
    p->setRenderHint(QPainter::Antialiasing);

    // The fixed 1.0 keeps the choice between far ring and stroke independent of the zoom;
    // SelectionOutline hands over the real level instead.
    if (NodeItem::outlineInPicture(in))
        paintSelectionOutline(p, 1.0);
    paintBody(p, lod);
    if (in.isSoleSelection && in.canEdit)
        m_item.m_handles.paintHandles(p);
    m_item.m_handles.paintAnchors(p); // each anchor fades by itself
}

QColor NodePainter::farColor() const
{
    // Far out a node is a few pixels: its box in its colours, nothing finer.
    const NodeFill fill = nodeFill(m_item.m_in.node, m_item.m_in.previewFillColorIndex);
    // The border wins over the fill: a red border on a blue node gives a red box. A transparent
    // fill without a border ends at the card colour, so the node does not vanish far out.
    const auto border = nodeBorderIndex(m_item.m_in.node, m_item.m_in.previewBorderColorIndex);
    return border                              ? CanvasColors::colorOf(*border)
        : fill.kind == NodeFill::Kind::palette ? CanvasColors::colorOf(fill.index)
                                               : m_item.m_host.canvasColors().card;
}

void NodePainter::paintFarBox(QPainter *p) const
{
    const QTransform toDevice = p->worldTransform();
    if (!alignedWithDevice(toDevice)) {
        p->fillRect(m_item.bodyRect(), farColor()); // turned: antialiased, in its own coordinates
        return;
    }
    p->save();
    enterDevicePixels(p);
    fillFarBox(*p, toDevice, m_item.m_w, m_item.m_h, farColor());
    p->restore();
}

void NodePainter::paintSelectionOutline(QPainter *p, double lod) const
{
    if (lod < kFarNodeZoom && alignedWithDevice(p->worldTransform())) {
        const QTransform toDevice = p->worldTransform();
        p->save();
        enterDevicePixels(p);
        fillFarRing(*p, toDevice, m_item.m_w, m_item.m_h, m_item.m_host.canvasColors().accent);
        p->restore();
        return;
    }
    p->setRenderHint(QPainter::Antialiasing);
    if (lod < kFarNodeZoom) {
        // Far out, where nodes are plain boxes, a turned node's outline is four thin bars (the
        // same ring as the stroke below, at a fraction of its cost).
        paintTurnedFarRing(*p, m_item.m_w, m_item.m_h, m_item.m_host.canvasColors().accent);
        return;
    }
    // The rectangle takes a width and height, not a far corner: a node of 100 by 60 is framed from
    // 24 to 148 across and from 24 to 108 down. The miter join keeps the corners square.
    QPen pen(m_item.m_host.canvasColors().accent, 2);
    pen.setJoinStyle(Qt::MiterJoin);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    p->drawRect(QRectF(24, 24, m_item.m_w + 24, m_item.m_h + 24));
}

void NodePainter::paintBody(QPainter *p, double lod)
{
    const CanvasColors &c = m_item.m_host.canvasColors();
    const NodeViewInputs &in = m_item.m_in;
    const auto &n = in.node;
    const NodeTweens &tweens = m_item.m_tweens;
    const QRectF body = m_item.bodyRect();
    const double radius = nodeCornerRadius(n);
    const bool diamond = n.shape == QLatin1String("diamond");
    const double bgRadius = diamond ? 0.0 : radius;

    p->save();
    // Read once, so that the scale and the colours of one frame belong to the same moment.
    const qint64 now = animationNowMs();
    const double scale = tweens.scale.value(now);
    if (scale != 1.0) {
        // Scales about the body's centre: with the centre at 100 and a scale of 1.02, a point at
        // 150 moves to 151 while the centre stays put. What follows, up to the last restore, is
        // scaled along.
        p->translate(body.center());
        p->scale(scale, scale);
        p->translate(-body.center());
    }

    if (nodeCastsShadow(c.dark, in.isSelected, m_item.m_hovered, m_item.m_dragging) && lod > 0.2) {
        p->setPen(Qt::NoPen);
        // Two soft shadows, each as a few widening layers.
        const struct
        {
            QColor color;
            double dy, blur;
        } shadows[] = {{QColor(0, 0, 0, 0x33), 1, 2}, {QColor(0, 0, 0, 0x1A), 4, 12}};
        for (const auto &s : shadows) {
            constexpr int kLayers = 4;
            for (int i = 0; i < kLayers; ++i) {
                // A blur of 12 grows the layers by 1.5, 3, 4.5 and 6 units. Each has a quarter of
                // the shadow's alpha, so the overlap is darkest near the body and thins outwards;
                // the corner radius grows along to keep the curves parallel.
                const double grow = s.blur / 2 * (i + 1) / kLayers;
                QColor col = s.color;
                col.setAlphaF(s.color.alphaF() / kLayers);
                p->setBrush(col);
                p->drawRoundedRect(body.translated(0, s.dy).adjusted(-grow, -grow, grow, grow),
                    bgRadius + grow, bgRadius + grow);
            }
        }
    }

    // Runs to 1 as a new look settles; there the colours faded from no longer count.
    const double look = tweens.look.value(now);
    const QColor fillColor = mixColors(tweens.fillFrom, nodeFillColor(in, c), look);
    p->setPen(Qt::NoPen);
    p->setBrush(fillColor);
    p->drawRoundedRect(body, bgRadius, bgRadius);

    // (Made only where the body clips what it holds.)
    const auto clip = [&] {
        QPainterPath path;
        path.addRoundedRect(body, radius, radius);
        return path;
    };

    if (n.imagePath) {
        p->save();
        p->setClipPath(clip(), Qt::IntersectClip);
        NodeImagePainter image {m_item.m_host.nodeImage(*n.imagePath), *n.imagePath, c, lod};
        // While a changed picture loads, the one last shown stands in, which avoids a flash of the
        // loading state. Without an earlier picture the loading state is drawn.
        if (image.look.state == NodeImageLook::State::picture)
            m_lastPicture = image.look.picture;
        else if (image.look.state == NodeImageLook::State::loading && !m_lastPicture.isNull())
            image.look = {NodeImageLook::State::picture, m_lastPicture};
        image.paint(*p, body);
        const QString label = n.label.trimmed();
        // The last test is the text's height on screen: a font of 14 at a level of 0.2 comes to
        // 2.8, too small for a caption.
        if (!label.isEmpty() && label != QLatin1String("Bild") && lod * n.fontSize > 3) {
            const QFont f = nodeLabelFont(n.fontSize, true);
            const double lh = QFontMetricsF(f).lineSpacing();
            // Room for two lines plus the 6 units taken off above and below the text: a line
            // spacing of 20 gives 52. A lower body caps it.
            const double stripH = std::min(body.height(), 12 + 2 * lh);
            const QRectF strip(body.left(), body.bottom() - stripH, body.width(), stripH);
            QLinearGradient g(strip.topLeft(), strip.bottomLeft());
            g.setColorAt(0, QColor(0, 0, 0, 0));
            g.setColorAt(1, QColor(0, 0, 0, qRound(255 * 0.8)));
            p->fillRect(strip, g);
            p->setPen(Qt::white);
            p->setFont(f);
            const QRectF textRect = strip.adjusted(8, 6, -8, -6);
            // Elided to about two lines before wrapping: a body 100 wide leaves 84 for the text,
            // so the label is cut at 160.
            QString shown
                = QFontMetricsF(f).elidedText(label, Qt::ElideRight, textRect.width() * 2 - 8);
            p->drawText(textRect, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap, shown);
        }
        p->restore();
    } else if (const LabelLook text
               = m_item.m_editing ? LabelLook::none : labelLook(lod, pixelRatioOf(*p), n.fontSize);
               text == LabelLook::bars) {
        // Bars within the body's corners need no clip; the round ends of a large radius may.
        const bool clipped = radius > kUnclippedBarRadius;
        // At a radius of 24, a bar corner 8 units in from both sides lies 16 × √2 ≈ 22.6 from the
        // arc's centre, still inside. At 28 it would lie about 28.3 away and stick out.
        if (clipped) {
            p->save();
            p->setClipPath(clip(), Qt::IntersectClip);
        }
        m_item.m_text.paintBars(p, n, body, c);
        if (clipped)
            p->restore();
    } else if (text == LabelLook::text) {
        const NodeLabelText::Shown shown = m_item.shownText();
        p->save();
        p->setClipPath(clip(), Qt::IntersectClip);
        p->translate(shown.labelAt);
        shown.label->drawContents(p);
        if (shown.description) {
            // The painter already stands at the label, so only the difference is added; the full
            // position would count the label's offset twice.
            p->translate(shown.descriptionAt - shown.labelAt);
            shown.description->drawContents(p);
        }
        p->restore();
    }

    const std::optional<QColor> borderTo = nodeBorderColor(in);
    // Without a border to go to, the old one is still drawn until the look reaches 1, so that it
    // can fade out.
    if (n.strokeWidth > 0 && (borderTo || (tweens.borderFrom && look < 1))) {
        // A border that comes or goes fades from or to its own colour made transparent.
        const QColor to = borderTo.value_or(QColor(
            tweens.borderFrom->red(), tweens.borderFrom->green(), tweens.borderFrom->blue(), 0));
        const QColor from = tweens.borderFrom.value_or(QColor(to.red(), to.green(), to.blue(), 0));
        QPen pen(mixColors(from, to, look), n.strokeWidth);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        // A stroke is centred on its path, so half its width inwards keeps it within the body: a
        // width of 4 insets by 2. The radius shrinks by the same amount and stops at 0.
        const double inset = n.strokeWidth / 2;
        p->drawRoundedRect(body.adjusted(inset, inset, -inset, -inset),
            std::max(0.0, bgRadius - inset), std::max(0.0, bgRadius - inset));
    }
    if (!diamond && lod > 0.3)
        ui::ThemedBorder {c.highlight, radius}.paint(*p, body);
    p->restore();
}

// The owner is also the graphics parent, so it deletes this item. The painter is held by reference
// and must outlive it. It starts hidden and draws nothing until made visible.
SelectionOutline::SelectionOutline(NodeItem *owner, const NodePainter &painter)
    : QGraphicsItem(owner)
    , m_owner(owner)
    , m_painter(painter)
{
    setFlag(ItemStacksBehindParent);
    setAcceptedMouseButtons(Qt::NoButton);
    setVisible(false);
}

// Borrowed from the owner, so ownerGeometryChanging must be called before the owner's bounds
// change, or the scene keeps stale bounds for this child.
QRectF SelectionOutline::boundingRect() const
{
    return m_owner->boundingRect();
}

void SelectionOutline::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    m_painter.paintSelectionOutline(
        painter, option->levelOfDetailFromTransform(painter->worldTransform()));
}

} // namespace tav::brainstorm
