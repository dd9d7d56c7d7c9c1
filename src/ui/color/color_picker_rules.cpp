/*
 * Pure helpers that convert a colour between hexadecimal text, HSV and its stored number, and
 * decide which tile is selected and what the recent list becomes. A colour value below 0 means no
 * colour; other values go through paletteColor, so a palette index and an ARGB number are compared
 * by the colour they give. Pointer positions change an HsvColor, which toColor then turns into
 * RGB.
 */
#include "ui/color/color_picker_rules.h"

#include "store/value.h"
#include "ui/theme/palette_colors.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace tav::ui {

QString colorHexText(const QColor &color)
{
    return QStringLiteral("#%1%2%3")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

std::optional<QColor> parseHexColor(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-F]+$"));
    QString digits = text.trimmed();
    if (digits.startsWith(u'#'))
        digits.remove(0, 1);
    digits = digits.toUpper();
    if (!hex.match(digits).hasMatch())
        return std::nullopt;
    // Short forms widen step by step: "#f80" is F80, then FF8800, then FFFF8800. Any other length
    // fails the check for 8 digits.
    if (digits.size() == 3)
        digits = QString(digits[0]) + digits[0] + digits[1] + digits[1] + digits[2] + digits[2];
    if (digits.size() == 6)
        digits.prepend(QStringLiteral("FF"));
    if (digits.size() != 8)
        return std::nullopt;
    return QColor::fromRgba(digits.toUInt(nullptr, 16));
}

const QList<int> &offeredPaletteIndices()
{
    static const QList<int> indices {0, 1, 2, 3, 4, 5, 6, 10};
    return indices;
}

bool isNoColorTileSelected(qint64 value)
{
    return value < 0;
}

bool isPaletteTileSelected(qint64 value, int paletteIndex)
{
    // Compares resolved colours, so an ARGB value equal to a palette colour selects that palette
    // tile too.
    return value >= 0 && paletteColor(value) == paletteColor(paletteIndex);
}

bool isRecentTileSelected(qint64 value, qint64 recentArgb)
{
    return value >= 0 && colorValueOf(paletteColor(value)) == recentArgb;
}

std::optional<qint64> recentValueOfPick(qint64 value)
{
    if (value < 0)
        return std::nullopt;
    return colorValueOf(paletteColor(value));
}

QList<qint64> withRecentColor(const QList<qint64> &recent, qint64 value)
{
    // The new value goes first and its old copy is skipped: {5, 7, 9} with 9 gives {9, 5, 7}. In a
    // full list a new colour pushes out the last one.
    QList<qint64> result {value};
    for (qint64 old : recent)
        if (old != value && result.size() < 10)
            result << old;
    return result;
}

store::Value recentColorsValue(const QList<qint64> &recent)
{
    return store::Value::intList(std::vector<int64_t>(recent.begin(), recent.end()));
}

QList<qint64> recentColorsFromValue(const store::Value &value)
{
    std::vector<int64_t> numbers;
    if (value.kind() == store::Value::Kind::IntList) {
        numbers = value.asIntList();
    } else if (value.kind() == store::Value::Kind::List) {
        for (const store::Value &item : value.asList()) {
            if (item.kind() != store::Value::Kind::Int)
                return {};
            numbers.push_back(item.asInt());
        }
    } else {
        return {};
    }
    QList<qint64> recent;
    for (int64_t n : numbers) {
        // The range check comes before the size check, so one bad number empties the result even
        // after the tenth entry.
        if (n < 0 || n > 0xFFFFFFFFll)
            return {};
        if (recent.size() < 10)
            recent << n;
    }
    return recent;
}

bool isApplicableCustomColor(const QColor &color)
{
    return color.alpha() != 0;
}

QColor HsvColor::toColor() const
{
    // Hue 360 wraps to 0, which keeps h below 6; the default case is therefore sector 5.
    const double h = std::fmod(std::clamp(hue, 0.0, 360.0), 360.0) / 60.0;
    const double v = std::clamp(value, 0.0, 1.0);
    const double c = v * std::clamp(saturation, 0.0, 1.0);
    // Hue 90 at full saturation and value gives h 1.5, c 1 and x 0.5, so sector 1 yields (128,
    // 255, 0).
    const double x = c * (1 - std::abs(std::fmod(h, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(h)) {
    case 0:
        r = c, g = x;
        break;
    case 1:
        r = x, g = c;
        break;
    case 2:
        g = c, b = x;
        break;
    case 3:
        g = x, b = c;
        break;
    case 4:
        r = x, b = c;
        break;
    default:
        r = c, b = x;
        break;
    }
    const double m = v - c;
    const auto byte = [](double channel) {
        return static_cast<int>(std::lround(std::clamp(channel, 0.0, 1.0) * 255.0));
    };
    return QColor(byte(r + m), byte(g + m), byte(b + m), byte(alpha));
}

HsvColor HsvColor::fromColor(const QColor &color)
{
    const double r = color.red() / 255.0, g = color.green() / 255.0, b = color.blue() / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double d = max - min;
    // Greys have no hue and come back as 0, so a round trip through QColor loses the hue.
    double hue = 0;
    if (d > 0) {
        // Adding 6 keeps the hue positive when blue exceeds green: (255, 0, 128) gives about 330
        // degrees.
        if (max == r)
            hue = 60 * std::fmod((g - b) / d + 6, 6.0);
        else if (max == g)
            hue = 60 * ((b - r) / d + 2);
        else
            hue = 60 * ((r - g) / d + 4);
    }
    return HsvColor {color.alpha() / 255.0, hue, max > 0 ? d / max : 0.0, max};
}

HsvColor withSquarePoint(const HsvColor &color, double x, double y, double width, double height)
{
    HsvColor result = color;
    result.saturation = std::clamp(width > 0 ? x / width : 0.0, 0.0, 1.0);
    // The top edge is full value: (50, 25) on a 200 by 100 square gives saturation 0.25 and value
    // 0.75.
    result.value = 1.0 - std::clamp(height > 0 ? y / height : 0.0, 0.0, 1.0);
    return result;
}

HsvColor withSliderPoint(const HsvColor &color, double x, double width)
{
    HsvColor result = color;
    // The right edge gives 360 rather than 0, so the slider's marker stays at that end.
    result.hue = 360.0 * std::clamp(width > 0 ? x / width : 0.0, 0.0, 1.0);
    return result;
}

} // namespace tav::ui
