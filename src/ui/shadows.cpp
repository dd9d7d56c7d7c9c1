/*
 * Paints soft shadows of rounded boxes by drawing each shadow's shape into a transparent image of
 * its own, blurring that image and drawing the result at the shadow's place. The sigma from
 * blurSigma sets both the room left around the shape and the strength of the blur, so the two must
 * stay in step. The blur is a Gaussian run first along rows and then along columns, at half size
 * when it is large. No state is kept between calls.
 */
#include "ui/shadows.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tav::ui {
namespace {

// Sigma must be above 0, since it is a divisor; gaussianBlurred returns early otherwise. Sigma 2
// gives radius 6 and 13 weights, with the centre at index 6.
std::vector<float> kernel(double sigma)
{
    const int radius = std::max(1, static_cast<int>(std::ceil(sigma * 3)));
    std::vector<float> weights(static_cast<size_t>(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const double w = std::exp(-(i * i) / (2 * sigma * sigma));
        const int at = i + radius;
        weights[static_cast<size_t>(at)] = static_cast<float>(w);
        sum += w;
    }
    // Dividing by the sum makes the weights add up to 1, so an evenly coloured area keeps its
    // brightness although the tails are cut off.
    for (float &w : weights)
        w = static_cast<float>(w / sum);
    return weights;
}

// One pass along rows (horizontal) or columns, premultiplied ARGB.
QImage blurPass(const QImage &source, const std::vector<float> &weights, bool horizontal)
{
    const int radius = static_cast<int>(weights.size() / 2);
    const int w = source.width();
    const int h = source.height();
    QImage result(w, h, QImage::Format_ARGB32_Premultiplied);
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    for (int line = 0; line < lines; ++line) {
        for (int i = 0; i < length; ++i) {
            float a = 0, r = 0, g = 0, b = 0;
            for (int k = -radius; k <= radius; ++k) {
                const int j = std::clamp(i + k, 0, length - 1);
                // In the horizontal pass line is the row and j the column; in the vertical pass
                // they swap roles.
                const QRgb p = horizontal
                    ? reinterpret_cast<const QRgb *>(source.constScanLine(line))[j]
                    : reinterpret_cast<const QRgb *>(source.constScanLine(j))[line];
                const int at = k + radius;
                const float weight = weights[static_cast<size_t>(at)];
                a += weight * static_cast<float>(qAlpha(p));
                r += weight * static_cast<float>(qRed(p));
                g += weight * static_cast<float>(qGreen(p));
                b += weight * static_cast<float>(qBlue(p));
            }
            const QRgb out
                = qRgba(static_cast<int>(std::lround(r)), static_cast<int>(std::lround(g)),
                    static_cast<int>(std::lround(b)), static_cast<int>(std::lround(a)));
            if (horizontal)
                reinterpret_cast<QRgb *>(result.scanLine(line))[i] = out;
            else
                reinterpret_cast<QRgb *>(result.scanLine(i))[line] = out;
        }
    }
    return result;
}

} // namespace

QImage gaussianBlurred(const QImage &image, double sigma)
{
    // These images come back unchanged, in their own format; others come back premultiplied.
    if (image.isNull() || sigma <= 0)
        return image;
    QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Large blurs run at half size: indistinguishable, and four times less work.
    const bool halve = sigma >= 4 && source.width() > 8 && source.height() > 8;
    if (halve) {
        source = source.scaled(source.width() / 2, source.height() / 2, Qt::IgnoreAspectRatio,
            Qt::SmoothTransformation);
        // Sigma counts pixels, so it shrinks with the image: 6 becomes 3 at half size.
        sigma /= 2;
    }
    const std::vector<float> weights = kernel(sigma);
    // A two-dimensional Gaussian splits into two one-dimensional passes, so a pixel costs twice
    // the kernel's length in samples, not its square.
    QImage result = blurPass(blurPass(source, weights, true), weights, false);
    if (halve)
        result = result.scaled(
            image.width(), image.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The images made by blurPass have a ratio of 1; without this a high-density image would be
    // drawn too large.
    result.setDevicePixelRatio(image.devicePixelRatio());
    return result;
}

double blurSigma(double blurRadius)
{
    return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
}

void paintBoxShadows(
    QPainter &painter, const QRectF &box, double radius, const QList<BoxShadow> &shadows)
{
    for (const BoxShadow &shadow : shadows) {
        const double sigma = blurSigma(shadow.blurRadius);
        // Three sigmas is the kernel's reach. With less room the blur would be cut off at the
        // image's border: blur radius 10 gives sigma 6.27 and a margin of 21.
        const double margin = std::ceil(sigma * 3) + 2;
        const QRectF shape = box.adjusted(-shadow.spreadRadius, -shadow.spreadRadius,
                                    shadow.spreadRadius, shadow.spreadRadius)
                                 .translated(shadow.offset);
        const QRectF area = shape.adjusted(-margin, -margin, margin, margin);
        QImage image(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner block ends this painter before the image is read for blurring.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(shadow.color);
            p.drawRoundedRect(shape.translated(-area.topLeft()), radius, radius);
        }
        painter.drawImage(area.topLeft(), gaussianBlurred(image, sigma));
    }
}

QList<BoxShadow> elevationShadows(int elevation)
{
    if (elevation <= 0)
        return {};
    const double e = elevation;
    // Elevation 4 gives one shadow moved down by 2 and a fainter one moved down by 4.
    return {BoxShadow {QColor(0, 0, 0, 0x24), QPointF(0, e / 2), e * 1.5, 0},
        BoxShadow {QColor(0, 0, 0, 0x1A), QPointF(0, e), e * 2.5, 0}};
}

} // namespace tav::ui
