#pragma once

// The rules of the node inspector: which controls it shows for a node, the value each shows, and
// the one-field change each control hands to the canvas. Plain functions, no window.

#include "model/records/brainstorm_node.h"

#include <QList>
#include <QString>

#include <optional>

namespace tav::brainstorm {

using model::BrainstormNode;

enum class InspectorControl {
    corners,
    borderWidth,
    font,
    size,
    rotation,
    fitToText,
    addImage,
    removeImage,
    deleteNode,
};

struct InspectorSliderSpec
{
    QString caption;
    double width = 80; // of the slider with its value text
    double value = 0; // unclamped
    double minimum = 0;
    double maximum = 1;

    friend bool operator==(const InspectorSliderSpec &, const InspectorSliderSpec &) = default;
};

// The controls in the panel's row, left to right; dividers sit between them as the panel draws.
struct InspectorElement
{
    enum class Kind { slider, size, button, divider };
    Kind kind = Kind::divider;
    std::optional<InspectorControl> control {};
    InspectorSliderSpec slider {}; // for sliders
    char32_t icon = 0; // for buttons
    QString label {}; // button tooltip, or the caption of the size row
    bool destructive = false;

    friend bool operator==(const InspectorElement &, const InspectorElement &) = default;
};
QList<InspectorElement> nodeInspectorElements(const BrainstormNode &node);

// The slider's position: the value clamped to its range.
double sliderPosition(double value, double minimum, double maximum);
// The text beside a slider and in a stepper: the value rounded to an integer.
QString roundedValueText(double value);
// The rotation shown, in whole degrees (halves away from zero) of the normalised angle, clamped
// to −180 … 180.
int rotationDegrees(double radians);

// The change of one control.
model::NodeChanges sliderChange(InspectorControl control, double value);
// A stepper click on width or height: the value ± 10, clamped to 60 … 400 (width) and 40 … 300
// (height) for text nodes and 1 … 4000 for pen nodes.
model::NodeChanges widthStep(const BrainstormNode &node, int direction);
model::NodeChanges heightStep(const BrainstormNode &node, int direction);
// A width or height typed into its box, clamped as the steps are.
model::NodeChanges widthTyped(const BrainstormNode &node, double value);
model::NodeChanges heightTyped(const BrainstormNode &node, double value);
// The number typed into a size box: digits with an optional fraction, white space around them
// allowed; none for anything else (the box then keeps its value).
std::optional<double> typedSize(const QString &text);
// "Fit size to text": both sides from the text's size; none for image nodes.
std::optional<model::NodeChanges> fitToTextChange(const BrainstormNode &node);
model::NodeChanges removeImageChange();

} // namespace tav::brainstorm
