/*
 * Measures a node's text to find the box it needs, keeping no state between calls. The widest
 * explicit line plus padding and outline gives a clamped width, then the label is wrapped inside
 * that width to give the height. Both steps must use the same font, padding and outline, or a
 * label that just fits would wrap.
 */
#include "brainstorm/logic/geometry/node_size.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace tav::brainstorm {

namespace {

constexpr double kPadding = 32.0;
constexpr double kMinWidth = 80.0;
constexpr double kMaxWidth = 320.0;
constexpr double kMinHeight = 40.0;
constexpr double kMaxHeight = 600.0;
constexpr double kMinInner = 20.0;
constexpr double kDescriptionSize = 9.0;
constexpr double kDefaultFontSize = 12.0;

QFont textFont(double fontSize, QFont::Weight weight)
{
    QFont font(QStringLiteral("IBM Plex Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setWeight(weight);
    // A size that is not finite or not above 0 becomes 12. The result is rounded to whole pixels
    // and held at 1 or more, so 0.3 gives 1.
    const double size = std::isfinite(fontSize) && fontSize > 0 ? fontSize : kDefaultFontSize;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The height of the text wrapped to the width (at word boundaries, inside a word when one word
// is too long), centred.
double wrappedHeight(const QString &text, const QFont &font, double width)
{
    QString laid = text;
    // QTextLayout breaks at the line separator character, not at a plain newline.
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laid, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double height = 0.0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

} // namespace

QFont nodeTextFont(double fontSize)
{
    return textFont(fontSize, QFont::Medium);
}

double nodeBorderWidth(const BrainstormNode &node)
{
    if (node.colorIndex < 0 || !std::isfinite(node.strokeWidth))
        return 0.0;
    return node.strokeWidth;
}

std::optional<QSizeF> nodeAutoSize(const BrainstormNode &node)
{
    if (node.imagePath)
        return std::nullopt;
    const QString text = node.label.isEmpty() ? QStringLiteral(" ") : node.label;
    const double border = nodeBorderWidth(node);
    const QFontMetricsF metrics(nodeTextFont(node.fontSize));
    double textWidth = 0.0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    const double width
        = std::ceil(std::clamp(textWidth + kPadding + 2 * border, kMinWidth, kMaxWidth));
    return QSizeF(width, nodeHeightForWidth(node, text, width, border));
}

double nodeHeightForWidth(
    const BrainstormNode &node, const QString &text, double width, double border)
{
    if (!std::isfinite(border))
        border = 0.0;
    // The padding of 32 is for both sides together, the outline counts once per side. A width of
    // 40 would leave 8, so the floor of 20 applies.
    const double inner
        = std::isfinite(width) ? std::max(width - kPadding - 2 * border, kMinInner) : kMinInner;
    const QString shown = text.isEmpty() ? QStringLiteral(" ") : text;
    const double textHeight = wrappedHeight(shown, nodeTextFont(node.fontSize), inner);
    // The description wraps to the same inner width in its own smaller face. One that is present
    // but empty still adds the 2.
    double description = 0.0;
    if (node.description)
        description
            = wrappedHeight(*node.description, textFont(kDescriptionSize, QFont::Normal), inner)
            + 2;
    return std::clamp(textHeight + description + kPadding + 2 * border, kMinHeight, kMaxHeight);
}

} // namespace tav::brainstorm
