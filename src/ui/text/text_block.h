#pragma once

#include "ui/theme/app_theme.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <functional>

namespace tav::ui {

// The text as shown in at most maxLines lines of the width, wrapped at word boundaries (or
// anywhere in a word longer than a line): unchanged when it fits, else its first lines with the
// last shown line cut so that an ellipsis ends it. Line breaks in the text start new lines.
QString elideToLines(const QString &text, const QFont &font, double width, int maxLines);

// Wrapped plain text with a line height, in a colour taken from the theme at paint time. Text is
// never read as markup, so names from servers and co-workers show exactly as they are. Spans of
// the text may be links: drawn in the link colour, underlined, and tappable.
class TextBlock : public QWidget
{
    Q_OBJECT
public:
    using ColorRole = std::function<QColor(const AppTheme &)>;

    struct Link
    {
        int start = 0;
        int length = 0;
        std::function<void()> onTap;
    };

    TextBlock(const QString &text, const QFont &font, double lineHeight, ColorRole color,
        Qt::Alignment alignment = Qt::AlignLeft, QWidget *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return m_text; }
    void setColorRole(ColorRole color);
    // Shows at most this many lines, the last one ending in an ellipsis when the text goes on;
    // 0 (the default) shows every line.
    void setMaxLines(int maxLines);
    // The text as drawn at the width, after the line limit.
    QString shownText(double width) const;
    QColor color() const;
    void setLinks(QList<Link> links, ColorRole linkColor);
    // Called for a tap on the text outside every link.
    void setOnPlainTap(std::function<void()> onTap) { m_onPlainTap = std::move(onTap); }
    // The character under a point, or -1.
    int characterAt(const QPointF &point) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // Lays the text out for the width; returns the height.
    double layOut(QTextLayout &layout, double width) const;

    QString m_text;
    QFont m_font;
    double m_lineHeight;
    int m_maxLines = 0;
    ColorRole m_color;
    ColorRole m_linkColor;
    Qt::Alignment m_alignment;
    QList<Link> m_links;
    std::function<void()> m_onPlainTap;
};

} // namespace tav::ui
