/*
 * Turns a label's plain text into rich text by splitting it into link and plain segments, escaping
 * each one and joining them inside a span of the text colour.
 */
#include "brainstorm/scene/node/label_html.h"

#include "ui/text/link_text.h"

namespace tav::brainstorm {

namespace {

QString escaped(const QString &text)
{
    // Escaping has to come first, or the break tags put in next would themselves be escaped and
    // show as text.
    QString out = text.toHtmlEscaped();
    out.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return out;
}

} // namespace

QString labelHtml(const QString &text, const QColor &textColor, const QColor &linkColor)
{
    QString html = QStringLiteral("<span style=\"color:%1\">").arg(textColor.name(QColor::HexArgb));
    for (const auto &segment : ui::splitLinks(text)) {
        // Segments with an address of another scheme take the else branch and stay plain text.
        if (segment.address && ui::isHttpLink(*segment.address)) {
            html += QStringLiteral(
                "<a href=\"%1\" style=\"color:%2;text-decoration:underline\">%3</a>")
                        .arg(segment.address->toHtmlEscaped(), linkColor.name(QColor::HexArgb),
                            escaped(segment.text));
        } else {
            html += escaped(segment.text);
        }
    }
    html += QLatin1String("</span>");
    return html;
}

} // namespace tav::brainstorm
