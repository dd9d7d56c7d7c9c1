#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace tav::store {
class Value;
}

namespace tav::ui {

// "#" and the red, green and blue bytes as upper-case hexadecimal; alpha is not shown.
QString colorHexText(const QColor &color);

// A colour of "RGB", "RRGGBB" (opaque) or "AARRGGBB" hexadecimal digits, after trimming and one
// optional leading "#"; none otherwise.
std::optional<QColor> parseHexColor(const QString &text);

// The palette indices the pickers offer, in order.
const QList<int> &offeredPaletteIndices();

// Which tiles show as selected for the current colour value.
bool isNoColorTileSelected(qint64 value);
bool isPaletteTileSelected(qint64 value, int paletteIndex);
bool isRecentTileSelected(qint64 value, qint64 recentArgb);

// The ARGB value a pick of v adds to the recent colours; none for the no-colour pick.
std::optional<qint64> recentValueOfPick(qint64 value);

// The recent colours after picking v: v first, then the others without v, at most 10.
QList<qint64> withRecentColor(const QList<qint64> &recent, qint64 value);

// The stored form of the recent colours and back. A stored value that is not a list of ARGB
// values counts as empty; a longer list keeps its first 10.
store::Value recentColorsValue(const QList<qint64> &recent);
QList<qint64> recentColorsFromValue(const store::Value &value);

// A custom colour whose alpha is 0 cannot be applied: it would read back as a palette index.
bool isApplicableCustomColor(const QColor &color);

// The HSV model of the custom colour.
struct HsvColor
{
    double alpha = 1; // 0..1
    double hue = 0; // degrees 0..360
    double saturation = 0; // 0..1
    double value = 0; // 0..1

    QColor toColor() const;
    static HsvColor fromColor(const QColor &color);

    friend bool operator==(const HsvColor &, const HsvColor &) = default;
};

// The custom colour after a press or drag at (x, y) on the square of the given size, and at x
// on the hue slider of the given width; both clamp to the edges.
HsvColor withSquarePoint(const HsvColor &color, double x, double y, double width, double height);
HsvColor withSliderPoint(const HsvColor &color, double x, double width);

} // namespace tav::ui
