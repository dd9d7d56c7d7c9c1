#include "boards/cards/wrapped_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

namespace tav::boards {

namespace {

// Lays the text out; returns the height and the number of lines.
double layOut(QTextLayout &layout, double width, int maxLines, int &lines)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    lines = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        if (maxLines > 0 && lines == maxLines) {
            // More text than lines: the caller elides.
            lines = maxLines + 1;
            break;
        }
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++lines;
    }
    layout.endLayout();
    return y;
}

} // namespace

WrappedText::WrappedText(const QString &text, const QFont &font, double width, int maxLines)
    : m_width(width)
{
    // Line breaks inside the text are kept as breaks.
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    auto layout = std::make_shared<QTextLayout>(shown, font);
    layout->setCacheEnabled(true);
    int lines = 0;
    double height = layOut(*layout, width, maxLines, lines);
    if (maxLines > 0 && lines > maxLines) {
        // Keep the first maxLines - 1 lines and elide the rest into the last one (the lines
        // laid out so far break where they would alone).
        int cut = 0;
        for (int i = 0; i < std::min(layout->lineCount(), maxLines - 1); ++i)
            cut = layout->lineAt(i).textStart() + layout->lineAt(i).textLength();
        QString last = shown.mid(cut);
        last.replace(QChar::LineSeparator, QLatin1Char(' '));
        const QString elided
            = QFontMetricsF(font).elidedText(last, Qt::ElideRight, width, Qt::TextSingleLine);
        shown = shown.left(cut) + elided;
        layout = std::make_shared<QTextLayout>(shown, font);
        layout->setCacheEnabled(true);
        height = layOut(*layout, width, 0, lines);
    }
    m_layout = layout;
    m_height = height;
    m_lines = lines;
}

void WrappedText::draw(QPainter &painter, const QPointF &topLeft, const QColor &color) const
{
    if (!m_layout)
        return;
    painter.save();
    painter.setPen(color);
    m_layout->draw(&painter, topLeft);
    painter.restore();
}

} // namespace tav::boards
