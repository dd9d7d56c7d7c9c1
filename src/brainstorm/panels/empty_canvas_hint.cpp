/*
 * Draws a centred picture with a line of text, brightens both under the pointer and reports left
 * double clicks. The free functions hold the geometry and opacity rules, and the widget feeds them
 * its size and font height. One number, m_hover, carries the fade: the animation writes it, and
 * painting turns it into the picture's opacity and the text's colour. The rendered picture is kept
 * between paints, so a frame of the fade does not render it again.
 */
#include "brainstorm/panels/empty_canvas_hint.h"

#include "ui/motion/curves.h"
#include "ui/theme/colors.h"
#include "ui/theme/typography.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QVariantAnimation>

#include <algorithm>

namespace tav::brainstorm {

double emptyHintAvailableWidth(double areaWidth)
{
    // An area narrower than 64 px gives 0 rather than a negative width.
    return std::max(0.0, areaWidth - 2 * kEmptyHintSideSpace);
}

bool emptyHintShowsPicture(double areaHeight)
{
    return areaHeight > 400;
}

double emptyHintPictureWidth(double availableWidth)
{
    // A width of 700 gives 280; 400 would give 160 and is raised to 200, and 1000 would give 400
    // and is cut to 380.
    return std::clamp(0.4 * availableWidth, 200.0, 380.0);
}

double emptyHintPictureOpacity(double hover)
{
    // Half way through the fade this gives 0.60.
    return 0.45 + (0.75 - 0.45) * std::clamp(hover, 0.0, 1.0);
}

EmptyHintLayout emptyHintLayout(QSizeF area, QSizeF pictureSize, double textHeight)
{
    const double left = kEmptyHintSideSpace;
    const double width = emptyHintAvailableWidth(area.width());
    const double centreX = left + width / 2;
    EmptyHintLayout out;
    double columnHeight = textHeight;
    // An empty picture size counts as no picture, so the text is then centred alone.
    const bool picture = emptyHintShowsPicture(area.height()) && !pictureSize.isEmpty();
    if (picture)
        columnHeight += pictureSize.height() + kEmptyHintGap;
    // In an area 600 px high, a 240 px picture, the 26 px gap and 20 px of text make 286, so the
    // picture starts at 157 and the text at 423, leaving 157 below.
    double y = (area.height() - columnHeight) / 2;
    if (picture) {
        out.picture = QRectF(
            centreX - pictureSize.width() / 2, y, pictureSize.width(), pictureSize.height());
        y += pictureSize.height() + kEmptyHintGap;
    }
    out.text = QRectF(left, y, width, textHeight);
    return out;
}

QImage tintedPicture(const QImage &picture, const QColor &color)
{
    QImage out = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    // SourceIn replaces the colour and multiplies its alpha by the pixel's own, so transparent
    // parts stay transparent.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), color);
    return out;
}

namespace {

QFont hintFont()
{
    QFont f = ui::bodyFont(13);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
    return f;
}

// The picture's width over its height, from its vector source.
double pictureAspect()
{
    // Worked out once, on the first call; a source that is invalid or has no height falls back to
    // 380 by 240.
    static const double aspect = [] {
        QSvgRenderer svg(QString::fromLatin1(kEmptyCanvasPictureSource));
        const QSizeF s = svg.defaultSize();
        return svg.isValid() && s.height() > 0 ? s.width() / s.height() : 380.0 / 240.0;
    }();
    return aspect;
}

} // namespace

EmptyCanvasHint::EmptyCanvasHint(std::function<void(QPointF)> onDoubleClick, QWidget *parent)
    : QWidget(parent)
    , m_onDoubleClick(std::move(onDoubleClick))
{
    setObjectName(QStringLiteral("emptyCanvasHint"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(kEmptyHintFadeMs);
    m_fade->setEasingCurve(ui::easeOutCurve());
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_hover = v.toDouble();
        update();
    });
}

void EmptyCanvasHint::setColors(const QColor &muted, const QColor &secondary)
{
    m_muted = muted;
    m_secondary = secondary;
    update();
}

QColor EmptyCanvasHint::textColor() const
{
    return ui::mix(m_muted, m_secondary, m_hover);
}

QSizeF EmptyCanvasHint::pictureSize() const
{
    const double w = emptyHintPictureWidth(emptyHintAvailableWidth(width()));
    return {w, w / pictureAspect()};
}

EmptyHintLayout EmptyCanvasHint::currentLayout() const
{
    return emptyHintLayout(size(), pictureSize(), QFontMetricsF(hintFont()).height());
}

const QImage &EmptyCanvasHint::picture(QSize size, double pixelRatio) const
{
    // The secondary colour plays no part here: hovering changes the picture's opacity, not its
    // tint.
    if (m_picture.isNull() || m_pictureSize != size || m_pictureRatio != pixelRatio
        || m_pictureColor != m_muted) {
        QImage raw(size * pixelRatio, QImage::Format_ARGB32_Premultiplied);
        raw.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the image is handed on.
            QPainter p(&raw);
            p.setRenderHint(QPainter::Antialiasing);
            QSvgRenderer(QString::fromLatin1(kEmptyCanvasPictureSource)).render(&p);
        }
        m_picture = tintedPicture(raw, m_muted);
        // Set only now, so that rendering and tinting both work in plain device pixels.
        m_picture.setDevicePixelRatio(pixelRatio);
        m_pictureSize = size;
        m_pictureRatio = pixelRatio;
        m_pictureColor = m_muted;
    }
    return m_picture;
}

void EmptyCanvasHint::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const EmptyHintLayout layout = currentLayout();
    if (!layout.picture.isEmpty()) {
        // Rounded outwards to whole pixels, which gives the kept picture an integer size to
        // compare and lets it fill the target exactly.
        const QRect target = layout.picture.toAlignedRect();
        p.setOpacity(emptyHintPictureOpacity(m_hover));
        p.drawImage(target, picture(target.size(), devicePixelRatioF()));
        // The text is drawn at full opacity, since hovering shows in its colour instead.
        p.setOpacity(1);
    }
    p.setFont(hintFont());
    p.setPen(textColor());
    p.drawText(layout.text, Qt::AlignCenter, QString::fromLatin1(kEmptyCanvasText));
}

void EmptyCanvasHint::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    m_fade->stop();
    // Starting from the present value keeps a reversed fade from jumping: if the pointer leaves at
    // 0.4, it runs from 0.4 down to 0.
    m_fade->setStartValue(m_hover);
    m_fade->setEndValue(hovered ? 1.0 : 0.0);
    m_fade->start();
}

void EmptyCanvasHint::enterEvent(QEnterEvent *event)
{
    setHovered(true);
    QWidget::enterEvent(event);
}

void EmptyCanvasHint::leaveEvent(QEvent *event)
{
    setHovered(false);
    QWidget::leaveEvent(event);
}

void EmptyCanvasHint::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_onDoubleClick) {
        // The position is in this widget's own coordinates. Other buttons, or a missing callback,
        // leave the event to the base class.
        m_onDoubleClick(event->position());
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace tav::brainstorm
