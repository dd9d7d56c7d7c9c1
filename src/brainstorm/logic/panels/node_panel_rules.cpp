/*
 * Builds the inspector's row of controls from one node and turns slider, stepper and typed input
 * back into a NodeChanges for the canvas. Pen nodes get their own set of sliders and their own
 * size limits. Steps run through the typed functions, so a click and a typed number meet the same
 * clamp. Angles are radians in the node and degrees in the panel, converted here in both
 * directions.
 */
#include "brainstorm/logic/panels/node_panel_rules.h"

#include "brainstorm/logic/geometry/node_geometry.h"
#include "brainstorm/logic/geometry/node_size.h"
#include "brainstorm/logic/pen/stroke_geometry.h"

#include <QRegularExpression>
#include <algorithm>

#include <cmath>
#include <numbers>

namespace tav::brainstorm {

QList<InspectorElement> nodeInspectorElements(const BrainstormNode &node)
{
    const bool pen = isPenNode(node);
    // The braces fill InspectorSliderSpec in the order its members are declared, so reordering
    // that struct would silently swap doubles here.
    auto slider = [](InspectorControl control, const QString &caption, double width, double value,
                      double minimum, double maximum) {
        InspectorElement e;
        e.kind = InspectorElement::Kind::slider;
        e.control = control;
        e.slider = {caption, width, value, minimum, maximum};
        return e;
    };
    auto button = [](InspectorControl control, char32_t icon, const QString &label,
                      bool destructive = false) {
        InspectorElement e;
        e.kind = InspectorElement::Kind::button;
        e.control = control;
        e.icon = icon;
        e.label = label;
        e.destructive = destructive;
        return e;
    };
    // A default-constructed element is already a divider without a control, so nothing needs to be
    // set.
    const InspectorElement divider;

    QList<InspectorElement> row;
    if (!pen)
        row << slider(
            InspectorControl::corners, QStringLiteral("Corners"), 100, node.cornerRadius, 0, 50)
            << divider;
    // A pen's line width cannot be slid below 1, while a border may go down to 0.
    row << slider(InspectorControl::borderWidth,
        pen ? QStringLiteral("Line width") : QStringLiteral("Border width"), 80, node.strokeWidth,
        pen ? 1 : 0, pen ? 16 : 8)
        << divider;
    if (!pen)
        row << slider(InspectorControl::font, QStringLiteral("Font"), 80, node.fontSize, 8, 24)
            << divider;
    InspectorElement size;
    size.kind = InspectorElement::Kind::size;
    size.control = InspectorControl::size;
    size.label = QStringLiteral("Size");
    row << size << divider;
    row << slider(InspectorControl::rotation, QStringLiteral("Rotation"), 80,
        rotationDegrees(node.rotation), -180, 180)
        << divider;
    row << button(InspectorControl::fitToText, 0xF4A1, QStringLiteral("Fit size to text"));
    row << button(InspectorControl::addImage, 0xF365, QStringLiteral("Add image"));
    if (node.imagePath)
        row << button(InspectorControl::removeImage, 0xF367, QStringLiteral("Remove image"));
    row << divider;
    row << button(InspectorControl::deleteNode, 0xF546, QStringLiteral("Delete"), true);
    return row;
}

double sliderPosition(double value, double minimum, double maximum)
{
    // std::clamp hands NaN back unchanged because both its comparisons are false, so non-finite
    // values are caught first. Positive infinity therefore lands on the minimum, not the maximum.
    if (!std::isfinite(value))
        return minimum;
    return std::clamp(value, minimum, maximum);
}

QString roundedValueText(double value)
{
    return QString::number(std::llround(value));
}

int rotationDegrees(double radians)
{
    const double degrees = normalizeRotation(radians) * 180.0 / std::numbers::pi;
    // llround returns long long, so the clamp's type is spelled out to match the int bounds, and
    // the clamp comes before the narrowing to int. An angle of π/2 gives 90.
    return static_cast<int>(std::clamp<long long>(std::llround(degrees), -180, 180));
}

// The value comes in the slider's own units, so rotation arrives in degrees: 90 is stored as about
// 1.571 radians. A control without a slider gives back a change with no field filled in.
model::NodeChanges sliderChange(InspectorControl control, double value)
{
    model::NodeChanges c;
    switch (control) {
    case InspectorControl::corners:
        c.cornerRadius = value;
        break;
    case InspectorControl::borderWidth:
        c.strokeWidth = value;
        break;
    case InspectorControl::font:
        c.fontSize = value;
        break;
    case InspectorControl::rotation:
        c.rotation = value * std::numbers::pi / 180.0;
        break;
    default:
        break;
    }
    return c;
}

model::NodeChanges widthStep(const BrainstormNode &node, int direction)
{
    // The direction is the sign of the step. A text node 395 wide stepped up asks for 405 and gets
    // 400; one already 450 wide stepped down asks for 440 and also gets 400.
    return widthTyped(node, node.width + 10.0 * direction);
}

model::NodeChanges heightStep(const BrainstormNode &node, int direction)
{
    // A text node 45 high stepped down asks for 35 and gets the floor of 40.
    return heightTyped(node, node.height + 10.0 * direction);
}

model::NodeChanges widthTyped(const BrainstormNode &node, double value)
{
    const bool pen = isPenNode(node);
    model::NodeChanges c;
    c.width = std::clamp(value, pen ? 1.0 : 60.0, pen ? 4000.0 : 400.0);
    return c;
}

model::NodeChanges heightTyped(const BrainstormNode &node, double value)
{
    const bool pen = isPenNode(node);
    model::NodeChanges c;
    c.height = std::clamp(value, pen ? 1.0 : 40.0, pen ? 4000.0 : 300.0);
    return c;
}

std::optional<double> typedSize(const QString &text)
{
    // Static, so the pattern is built once. At most six digits may stand before the point, and a
    // bare trailing point is accepted: "120. " gives 120, while "-5", ".5" and "1234567" do not
    // match.
    static const QRegularExpression number(QStringLiteral("^\\s*(\\d{1,6}(?:\\.\\d*)?)\\s*$"));
    const auto match = number.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toDouble();
}

std::optional<model::NodeChanges> fitToTextChange(const BrainstormNode &node)
{
    // Without a size the result is no change at all rather than an empty one, so the caller can
    // tell that there is nothing to apply.
    const auto size = nodeAutoSize(node);
    if (!size)
        return std::nullopt;
    model::NodeChanges c;
    c.width = size->width();
    c.height = size->height();
    return c;
}

model::NodeChanges removeImageChange()
{
    model::NodeChanges c;
    c.imagePath = std::nullopt;
    return c;
}

} // namespace tav::brainstorm
