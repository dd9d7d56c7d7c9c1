#include "brainstorm/scene/node/node_label_text.h"

#include "brainstorm/logic/geometry/node_geometry.h"
#include "brainstorm/scene/canvas_colors.h"
#include "brainstorm/scene/node/label_html.h"
#include "ui/theme/typography.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace tav::brainstorm {

namespace {

// The bars' colour is the text colour at about the share of a line's band its glyphs cover.
constexpr double kLabelBarOpacity = 0.35;

// A label's lines keep their shaped glyphs between paints; otherwise every paint shapes each line
// again (about half of a label's cost where nodes are drawn without a kept picture).
void keepShapedText(QTextDocument &doc)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        b.layout()->setCacheEnabled(true);
}

// The document cut after its last line that ends within maxHeight (at least its first line),
// ending with an ellipsis in the plain text colour; none when the whole text fits and no
// ellipsis is asked for. Shortened further while the ellipsis would wrap to a line of its own.
std::unique_ptr<QTextDocument> cutToHeight(
    const QTextDocument &full, double maxHeight, bool alwaysMark, const QColor &textColor)
{
    int end = -1;
    bool first = true;
    bool all = true;
    for (QTextBlock b = full.begin(); b.isValid() && all; b = b.next()) {
        const QTextLayout *layout = b.layout();
        const double blockTop = full.documentLayout()->blockBoundingRect(b).top();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            if (!first && blockTop + line.y() + line.height() > maxHeight + 0.5) {
                all = false;
                break;
            }
            first = false;
            end = b.position() + line.textStart() + line.textLength();
        }
    }
    if (all && !alwaysMark)
        return nullptr;
    std::unique_ptr<QTextDocument> doc(full.clone());
    doc->setTextWidth(full.textWidth());
    QTextCursor cursor(doc.get());
    if (end >= 0) {
        cursor.setPosition(end);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    const auto endPosition = [&doc] { return doc->characterCount() - 1; };
    for (;;) {
        // No space or line break before the ellipsis.
        while (endPosition() > 0 && doc->characterAt(endPosition() - 1).isSpace()) {
            cursor.setPosition(endPosition() - 1);
            cursor.setPosition(endPosition(), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        cursor.setPosition(endPosition());
        QTextCharFormat mark = cursor.charFormat();
        if (mark.isAnchor()) {
            mark.setAnchor(false);
            mark.setAnchorHref(QString());
            mark.setFontUnderline(false);
            mark.setForeground(textColor);
        }
        cursor.insertText(QString(QChar(0x2026)), mark);
        if (doc->size().height() <= maxHeight + 0.5 || endPosition() <= 1)
            return doc;
        // The ellipsis took a line of its own: one character less before it.
        cursor.setPosition(endPosition() - 2);
        cursor.setPosition(endPosition(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
}

} // namespace

QFont nodeLabelFont(double size, bool medium)
{
    return ui::bodyFont(size, medium ? 500 : 400);
}

NodeLabelText::NodeLabelText() = default;
NodeLabelText::~NodeLabelText() = default;

void NodeLabelText::invalidate()
{
    m_labelDoc.reset();
    m_descriptionDoc.reset();
    m_cutLabelDoc.reset();
    m_cutDescriptionDoc.reset();
    m_cutFor.reset();
    m_textBars.reset();
}

void NodeLabelText::make(const model::BrainstormNode &n, double width, const CanvasColors &c)
{
    if (m_labelDoc)
        return;
    const double inner = std::max(1.0, width - 16);
    m_labelDoc = std::make_unique<QTextDocument>();
    m_labelDoc->setDocumentMargin(0);
    m_labelDoc->setDefaultFont(nodeLabelFont(n.fontSize, true));
    QTextOption opt;
    opt.setAlignment(Qt::AlignHCenter);
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_labelDoc->setDefaultTextOption(opt);
    m_labelDoc->setHtml(labelHtml(n.label, c.text, c.accent));
    m_labelDoc->setTextWidth(inner);
    keepShapedText(*m_labelDoc);
    if (n.description) {
        m_descriptionDoc = std::make_unique<QTextDocument>();
        m_descriptionDoc->setDocumentMargin(0);
        m_descriptionDoc->setDefaultFont(nodeLabelFont(9, false));
        m_descriptionDoc->setDefaultTextOption(opt);
        m_descriptionDoc->setHtml(labelHtml(*n.description, c.textMuted, c.accent));
        m_descriptionDoc->setTextWidth(inner);
        keepShapedText(*m_descriptionDoc);
    }
}

NodeLabelText::Shown NodeLabelText::shown(
    const model::BrainstormNode &node, const QRectF &body, const CanvasColors &c)
{
    make(node, body.width(), c);
    const double lh = m_labelDoc->size().height();
    const double dh = m_descriptionDoc ? 2 + m_descriptionDoc->size().height() : 0;
    const double room = std::max(0.0, body.height() - 16);
    Shown shown;
    shown.labelAt
        = QPointF(body.left() + 8, body.top() + std::max(8.0, (body.height() - lh - dh) / 2));
    if (lh + dh <= room + 0.5) {
        shown.label = m_labelDoc.get();
        shown.description = m_descriptionDoc.get();
        shown.descriptionAt = shown.labelAt + QPointF(0, lh + 2);
        return shown;
    }
    // Longer than the body: what fits, and an ellipsis where it stops.
    if (m_cutFor != room) {
        m_cutLabelDoc.reset();
        m_cutDescriptionDoc.reset();
        m_textBars.reset();
        m_cutFor = room;
        if (lh > room + 0.5) {
            m_cutLabelDoc = cutToHeight(*m_labelDoc, room, true, c.text);
        } else {
            // The whole label; of the description what fits below it, or only a mark after the
            // label where not one line of it fits.
            m_cutDescriptionDoc = cutToHeight(*m_descriptionDoc, room - lh - 2, false, c.textMuted);
            const QTextBlock firstBlock = m_descriptionDoc->begin();
            const double firstLine = firstBlock.layout()->lineCount() > 0
                ? firstBlock.layout()->lineAt(0).height()
                : 0;
            if (lh + 2 + firstLine > room + 0.5) {
                m_cutDescriptionDoc.reset();
                m_cutLabelDoc = cutToHeight(*m_labelDoc, room, true, c.text);
            }
        }
    }
    shown.cut = true;
    shown.labelAt = QPointF(body.left() + 8, body.top() + 8);
    shown.label = m_cutLabelDoc ? m_cutLabelDoc.get() : m_labelDoc.get();
    if (!m_cutLabelDoc) {
        shown.description = m_cutDescriptionDoc.get();
        shown.descriptionAt = shown.labelAt + QPointF(0, lh + 2);
    }
    return shown;
}

std::optional<QString> NodeLabelText::linkAt(
    const model::BrainstormNode &node, const QRectF &body, const CanvasColors &colors, QPointF at)
{
    const Shown shown = this->shown(node, body, colors);
    const auto hit = [](const QTextDocument *doc, QPointF at) -> std::optional<QString> {
        if (!doc)
            return std::nullopt;
        const QString href = doc->documentLayout()->anchorAt(at);
        if (href.isEmpty())
            return std::nullopt;
        return href;
    };
    if (auto link = hit(shown.label, at - shown.labelAt))
        return link;
    return hit(shown.description, at - shown.descriptionAt);
}

void NodeLabelText::paintBars(
    QPainter *p, const model::BrainstormNode &node, const QRectF &body, const CanvasColors &c)
{
    // The bars stay while the body keeps its size: the texts' layout is not looked at again.
    if (!m_textBars || m_textBars->body != body) {
        const Shown shown = this->shown(node, body, c);
        m_textBars.emplace();
        m_textBars->body = body;
        const auto add = [this](const QTextDocument *doc, QPointF at, bool description) {
            if (!doc)
                return;
            for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
                const QTextLayout *layout = b.layout();
                const QPointF origin = at + layout->position();
                for (int i = 0; i < layout->lineCount(); ++i) {
                    const QTextLine line = layout->lineAt(i);
                    const QRectF bar
                        = labelBar(line.naturalTextRect().translated(origin), line.ascent());
                    if (!bar.isEmpty())
                        m_textBars->bars.push_back({bar, description});
                }
            }
        };
        add(shown.label, shown.labelAt, false);
        add(shown.description, shown.descriptionAt, true);
    }
    const QColor label = CanvasColors::withOpacity(c.text, kLabelBarOpacity);
    const QColor description = CanvasColors::withOpacity(c.textMuted, kLabelBarOpacity);
    for (const TextBar &bar : m_textBars->bars)
        p->fillRect(bar.rect, bar.description ? description : label);
}

} // namespace tav::brainstorm
