/*
 * Blurs images and paints soft box shadows with them. A blur is two one-dimensional passes sharing
 * one kernel, first along rows and then along columns, which equals a two-dimensional Gaussian at
 * far lower cost. Wide blurs first shrink the image and divide sigma by the same factor. For a
 * shadow, paintBoxShadows draws the solid shape into a padded transparent image, blurs that and
 * draws the result at the matching place.
 */
#include "ui/theme/shadows.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tav::ui {
namespace {

// Needs sigma above 0, since it divides by it; gaussianBlurred returns early otherwise.
std::vector<float> kernel(double sigma)
{
    // Three deviations each side hold nearly all of the curve: sigma 2 gives radius 6 and 13
    // weights.
    const int radius = std::max(1, static_cast<int>(std::ceil(sigma * 3)));
    std::vector<float> weights(static_cast<size_t>(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const double w = std::exp(-(i * i) / (2 * sigma * sigma));
        const int at = i + radius;
        weights[static_cast<size_t>(at)] = static_cast<float>(w);
        sum += w;
    }
    // Dividing by the sum makes the weights add up to 1, so cutting off the tails neither darkens
    // the image nor lowers its alpha.
    for (float &w : weights)
        w = static_cast<float>(w / sum);
    return weights;
}

// One pass along rows (horizontal) or columns, premultiplied ARGB. Both take each pixel's sum in
// the same order of weights; the column pass adds whole rows at a time, so that it reads memory in
// order instead of one pixel per row.
QImage blurPass(const QImage &source, const std::vector<float> &weights, bool horizontal)
{
    const int radius = static_cast<int>(weights.size() / 2);
    const int w = source.width();
    const int h = source.height();
    QImage result(w, h, QImage::Format_ARGB32_Premultiplied);
    // The sums are ordered alpha, red, green, blue, whereas qRgba takes alpha last. Alpha and
    // colours share the same weights, so no colour exceeds its alpha and the pixel stays validly
    // premultiplied.
    const auto pack = [](const float *sum) {
        return qRgba(static_cast<int>(std::lround(sum[1])), static_cast<int>(std::lround(sum[2])),
            static_cast<int>(std::lround(sum[3])), static_cast<int>(std::lround(sum[0])));
    };
    const auto add = [](float *sum, float weight, QRgb p) {
        sum[0] += weight * static_cast<float>(qAlpha(p));
        sum[1] += weight * static_cast<float>(qRed(p));
        sum[2] += weight * static_cast<float>(qGreen(p));
        sum[3] += weight * static_cast<float>(qBlue(p));
    };
    if (horizontal) {
        for (int y = 0; y < h; ++y) {
            const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
            auto *out = reinterpret_cast<QRgb *>(result.scanLine(y));
            for (int x = 0; x < w; ++x) {
                float sum[4] = {0, 0, 0, 0};
                for (int k = -radius; k <= radius; ++k)
                    add(sum, weights[static_cast<size_t>(k + radius)],
                        in[std::clamp(x + k, 0, w - 1)]);
                out[x] = pack(sum);
            }
        }
        return result;
    }
    // Four running sums per column, reused for each output row and therefore cleared at the start
    // of every row.
    std::vector<float> sums(static_cast<size_t>(w) * 4);
    for (int y = 0; y < h; ++y) {
        std::fill(sums.begin(), sums.end(), 0.0F);
        for (int k = -radius; k <= radius; ++k) {
            const auto *in
                = reinterpret_cast<const QRgb *>(source.constScanLine(std::clamp(y + k, 0, h - 1)));
            const float weight = weights[static_cast<size_t>(k + radius)];
            for (int x = 0; x < w; ++x)
                add(&sums[static_cast<size_t>(x) * 4], weight, in[x]);
        }
        auto *out = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < w; ++x)
            out[x] = pack(&sums[static_cast<size_t>(x) * 4]);
    }
    return result;
}

} // namespace

QImage gaussianBlurred(const QImage &image, double sigma)
{
    if (image.isNull() || sigma <= 0)
        return image;
    // Averaging premultiplied values keeps the hidden colour of transparent pixels from bleeding
    // into the visible edges.
    QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Large blurs run at half size: indistinguishable, and four times less work.
    const bool halve = sigma >= 4 && source.width() > 8 && source.height() > 8;
    if (halve) {
        source = source.scaled(source.width() / 2, source.height() / 2, Qt::IgnoreAspectRatio,
            Qt::SmoothTransformation);
        // Sigma counts pixels, so it shrinks with the image: sigma 10 on 200 × 100 becomes sigma 5
        // on 100 × 50.
        sigma /= 2;
    }
    const std::vector<float> weights = kernel(sigma);
    QImage result = blurPass(blurPass(source, weights, true), weights, false);
    if (halve)
        result = result.scaled(
            image.width(), image.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The images built by blurPass start with a ratio of 1; without this line a high-density
    // picture would be drawn too large.
    result.setDevicePixelRatio(image.devicePixelRatio());
    return result;
}

QImage blurredBackdrop(const QImage &image, double sigma)
{
    constexpr int kShrink = 4;
    if (sigma < 6 || image.width() < 8 * kShrink || image.height() < 8 * kShrink)
        return gaussianBlurred(image, sigma);
    // A window's picture (opaque RGB32, or premultiplied) is shrunk as it is: converting the
    // whole window first would cost more than the blur.
    const bool premultiplied = image.format() == QImage::Format_RGB32
        || image.format() == QImage::Format_ARGB32_Premultiplied;
    const QImage small
        = (premultiplied ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied))
              .scaled(image.width() / kShrink, image.height() / kShrink, Qt::IgnoreAspectRatio,
                  Qt::SmoothTransformation);
    // From sigma 16 upwards the reduced value is at least 4, so gaussianBlurred can halve the
    // small copy once more.
    QImage result = gaussianBlurred(small, sigma / kShrink);
    // For example, 800 pixels at ratio 2 are 400 points; the 200-pixel copy at ratio 0.5 is 400
    // points too.
    result.setDevicePixelRatio(image.devicePixelRatio() / kShrink);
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
        // Leaves room for the whole kernel: blur radius 4 gives sigma about 2.81 and margin 11.
        // The border pixels stay transparent, so the blur's edge repetition adds no colour.
        const double margin = std::ceil(sigma * 3) + 2;
        const QRectF shape = box.adjusted(-shadow.spreadRadius, -shadow.spreadRadius,
                                    shadow.spreadRadius, shadow.spreadRadius)
                                 .translated(shadow.offset);
        const QRectF area = shape.adjusted(-margin, -margin, margin, margin);
        QImage image(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        // A newly created QImage has uninitialised pixels.
        image.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the image is read for blurring.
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
    // For example, elevation 4 gives offset 2 with blur 6, and offset 4 with blur 10.
    return {BoxShadow {QColor(0, 0, 0, 0x24), QPointF(0, e / 2), e * 1.5, 0},
        BoxShadow {QColor(0, 0, 0, 0x1A), QPointF(0, e), e * 2.5, 0}};
}

} // namespace tav::ui
