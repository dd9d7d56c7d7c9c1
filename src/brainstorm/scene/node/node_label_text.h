#pragma once

#include "model/records/brainstorm_node.h"

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QTextDocument;

namespace tav::brainstorm {

struct CanvasColors;

// The font of a node's label (medium) or description.
QFont nodeLabelFont(double size, bool medium);

// The label and description of a node's view, laid out when first shown and kept until the text,
// its font size or the node's width changes; cut with an ellipsis where they are taller than the
// body leaves room for; also drawn as a bar per line where the text is too small to read.
class NodeLabelText
{
public:
    // The texts as they are drawn (the whole texts or those cut to the body) and where each
    // stands in item coordinates (before the body's hover scale).
    struct Shown
    {
        QTextDocument *label = nullptr;
        QTextDocument *description = nullptr;
        QPointF labelAt;
        QPointF descriptionAt;
        bool cut = false;
    };

    NodeLabelText();
    ~NodeLabelText();
    NodeLabelText(const NodeLabelText &) = delete;
    NodeLabelText &operator=(const NodeLabelText &) = delete;

    // The texts are laid out again when next shown.
    void invalidate();
    Shown shown(const model::BrainstormNode &node, const QRectF &body, const CanvasColors &colors);
    // The address of the link of the shown texts under a point of the body (unscaled); none
    // elsewhere.
    std::optional<QString> linkAt(const model::BrainstormNode &node, const QRectF &body,
        const CanvasColors &colors, QPointF at);
    // The shown label and description as a bar per line (see labelLook).
    void paintBars(QPainter *painter, const model::BrainstormNode &node, const QRectF &body,
        const CanvasColors &colors);

private:
    void make(const model::BrainstormNode &node, double width, const CanvasColors &colors);

    // The laid-out label and description, made when first shown.
    std::unique_ptr<QTextDocument> m_labelDoc;
    std::unique_ptr<QTextDocument> m_descriptionDoc;
    // Those cut to the room of the body, for the room they were cut to.
    std::unique_ptr<QTextDocument> m_cutLabelDoc;
    std::unique_ptr<QTextDocument> m_cutDescriptionDoc;
    std::optional<double> m_cutFor;
    // The bars of the lines of the shown texts, for the body they were laid out in (made again
    // with the texts).
    struct TextBar
    {
        QRectF rect;
        bool description = false;
    };
    struct TextBars
    {
        QRectF body;
        std::vector<TextBar> bars;
    };
    std::optional<TextBars> m_textBars;
};

} // namespace tav::brainstorm
