/*
 * Does the channel arithmetic behind the theme: blending, replacing alpha and measuring
 * brightness. Blending works directly on the stored channel values, while the luminance functions
 * first undo the sRGB curve, so a blend's midpoint is not the midpoint in luminance.
 */
#include "ui/theme/colors.h"

#include <algorithm>
#include <cmath>

namespace tav::ui {
namespace {

int mixChannel(int a, int b, double t)
{
    const double from = a / 255.0;
    const double to = b / 255.0;
    // The clamp catches extrapolation: from 100 to 200, t = 1.5 gives 250, while t = 2 would give
    // 300 and stops at 255.
    const double value = std::clamp(from + (to - from) * t, 0.0, 1.0);
    return static_cast<int>(std::lround(value * 255.0));
}

double linearised(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor(mixChannel(a.red(), b.red(), t), mixChannel(a.green(), b.green(), t),
        mixChannel(a.blue(), b.blue(), t), mixChannel(a.alpha(), b.alpha(), t));
}

QColor withOpacity(const QColor &color, double opacity)
{
    QColor result = color;
    // For example, opacity 0.12 gives 30.6, stored as alpha 31.
    result.setAlpha(static_cast<int>(std::lround(255.0 * std::clamp(opacity, 0.0, 1.0))));
    return result;
}

double relativeLuminance(const QColor &color)
{
    return 0.2126 * linearised(color.red()) + 0.7152 * linearised(color.green())
        + 0.0722 * linearised(color.blue());
}

QColor readableTextColor(const QColor &background)
{
    return relativeLuminance(background) > 0.5 ? argb(0xFF111111) : argb(0xFFFFFFFF);
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace tav::ui
