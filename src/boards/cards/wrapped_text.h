#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QString>
#include <QTextLayout>

#include <memory>

class QPainter;

namespace tav::boards {

// A plain text laid out at a width: wrapped at word boundaries (anywhere inside a word longer
// than the line), at most maxLines lines with an ellipsis ending the last one when more would
// follow (0: no limit). Record texts are always drawn this way, never read as markup.
class WrappedText
{
public:
    WrappedText() = default;
    WrappedText(const QString &text, const QFont &font, double width, int maxLines = 0);

    double height() const { return m_height; }
    double width() const { return m_width; }
    int lineCount() const { return m_lines; }
    bool isEmpty() const { return !m_layout; }
    void draw(QPainter &painter, const QPointF &topLeft, const QColor &color) const;

private:
    std::shared_ptr<QTextLayout> m_layout;
    double m_height = 0;
    double m_width = 0;
    int m_lines = 0;
};

} // namespace tav::boards
