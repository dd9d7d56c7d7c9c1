/*
 * Cuts text into plain and link segments and shows them in a label. A change of text runs
 * splitLinks, collects the accepted addresses and renders; a change of style or colour only
 * renders again. Each anchor carries the index of its address as "#0", "#1" and so on, and a click
 * turns that index back into the address to open. Collecting and rendering must therefore accept
 * the same segments in the same order.
 */
#include "ui/text/link_text.h"

#include "ui/text/external_links.h"

#include <QRegularExpression>
#include <QUrl>

namespace tav::ui {
namespace {

bool isTrailingPunctuation(QChar c)
{
    static const QString kTrailing = QStringLiteral(".,;:!?\u00BB\"'");
    return kTrailing.contains(c);
}

QString cssColor(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alphaF());
}

} // namespace

QList<LinkSegment> splitLinks(const QString &text)
{
    if (text.isEmpty())
        return {LinkSegment {QString(), std::nullopt}};
    // At least one character must follow the prefix. With Unicode properties on, \s also ends a
    // link at white space beyond ASCII, such as a no-break space.
    static const QRegularExpression candidates(QStringLiteral("(?:https?://|www\\.)[^\\s<>]+"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    QList<LinkSegment> segments;
    qsizetype p = 0;
    auto it = candidates.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype s = match.capturedStart();
        QString u = match.captured();
        while (!u.isEmpty() && isTrailingPunctuation(u.back()))
            u.chop(1);
        while (u.endsWith(u')') && u.count(u'(') < u.count(u')'))
            u.chop(1);
        if (u.isEmpty())
            continue;
        if (p < s)
            segments << LinkSegment {text.mid(p, s - p), std::nullopt};
        const QString address
            = u.toLower().startsWith(QLatin1String("www.")) ? QStringLiteral("https://") + u : u;
        segments << LinkSegment {u, address};
        // Continues after the trimmed link, not after the match, so the characters cut off open
        // the next plain segment and no text is lost.
        p = s + u.size();
    }
    if (p < text.size())
        segments << LinkSegment {text.mid(p), std::nullopt};
    if (segments.isEmpty())
        segments << LinkSegment {text, std::nullopt};
    return segments;
}

bool isHttpLink(const QString &address)
{
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

LinkText::LinkText(const QString &text, const LinkTextStyle &style, const QColor &linkColor,
    std::function<void()> onLinkTap, QWidget *parent)
    : QLabel(parent)
    , m_text(text)
    , m_style(style)
    , m_linkColor(linkColor)
    , m_onLinkTap(std::move(onLinkTap))
{
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    // Clicks must reach the handler below, which runs the callback before opening; QLabel would
    // open the href itself.
    setOpenExternalLinks(false);
    connect(this, &QLabel::linkActivated, this, [this](const QString &href) {
        bool ok = false;
        // Drops the "#" that render() puts before the index.
        const int index = href.mid(1).toInt(&ok);
        if (ok)
            activateLink(index);
    });
    resplit();
}

void LinkText::setLinkText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    resplit();
}

void LinkText::setTextStyle(const LinkTextStyle &style)
{
    m_style = style;
    render();
}

void LinkText::setLinkColor(const QColor &color)
{
    m_linkColor = color;
    render();
}

void LinkText::setOnLinkTap(std::function<void()> onLinkTap)
{
    m_onLinkTap = std::move(onLinkTap);
}

void LinkText::activateLink(int index)
{
    if (index < 0 || index >= m_addresses.size())
        return;
    // Copied before the callback runs, because the callback may set a new text and so rebuild
    // m_addresses.
    const QString address = m_addresses.at(index);
    if (m_onLinkTap)
        m_onLinkTap();
    openLinkLogged(address);
}

void LinkText::resplit()
{
    m_segments = splitLinks(m_text);
    m_addresses.clear();
    for (const LinkSegment &segment : m_segments)
        if (segment.address && isHttpLink(*segment.address))
            m_addresses << *segment.address;
    render();
}

void LinkText::render()
{
    setFont(m_style.font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, m_style.color);
    setPalette(palette);
    // Without links the label reads no markup at all, so the text goes in unescaped.
    if (m_addresses.isEmpty()) {
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(Qt::NoTextInteraction);
        setText(m_text);
        return;
    }
    QString html;
    int linkIndex = 0;
    const QString linkStyle
        = QStringLiteral("color:%1;text-decoration:underline;").arg(cssColor(m_linkColor));
    for (const LinkSegment &segment : m_segments) {
        const QString escaped = segment.text.toHtmlEscaped();
        if (segment.address && isHttpLink(*segment.address)) {
            // Style and text are filled in by one two-argument call, so a "%2" or "%3" inside the
            // user's text is not taken for a placeholder.
            html += QStringLiteral("<a href=\"#%1\" style=\"%2\">%3</a>")
                        .arg(linkIndex++)
                        .arg(linkStyle, escaped);
        } else {
            html += escaped;
        }
    }
    setTextFormat(Qt::RichText);
    // Rich text would collapse runs of spaces and line breaks; pre-wrap keeps them and still
    // wraps.
    setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    setText(QStringLiteral("<span style=\"white-space:pre-wrap;\">") + html
        + QStringLiteral("</span>"));
}

} // namespace tav::ui
