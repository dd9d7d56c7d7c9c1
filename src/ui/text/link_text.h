#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tav::ui {

// A piece of text and, for a link, the address it opens.
struct LinkSegment
{
    QString text;
    std::optional<QString> address;

    friend bool operator==(const LinkSegment &, const LinkSegment &) = default;
};

// The text cut into plain and link segments; never empty, and the segments' texts joined give
// back the text. A link starts with "http://", "https://" or "www." in any case and runs to
// the next white space, "<" or ">"; trailing punctuation and an unbalanced closing parenthesis
// stay plain. "www." addresses open as "https://" followed by the text.
QList<LinkSegment> splitLinks(const QString &text);

// True when the text parses as an address with the scheme http or https (in any case).
bool isHttpLink(const QString &address);

// The text style of the plain parts.
struct LinkTextStyle
{
    QFont font;
    QColor color;
};

// User text whose web addresses are underlined links that open in the browser. Every segment is
// escaped; only http and https segments become links. The text is centred and wraps.
class LinkText : public QLabel
{
    Q_OBJECT
public:
    LinkText(const QString &text, const LinkTextStyle &style, const QColor &linkColor,
        std::function<void()> onLinkTap, QWidget *parent = nullptr);

    void setLinkText(const QString &text);
    void setTextStyle(const LinkTextStyle &style);
    void setLinkColor(const QColor &color);
    void setOnLinkTap(std::function<void()> onLinkTap);

    const QString &linkText() const { return m_text; }
    const QList<LinkSegment> &segments() const { return m_segments; }
    // The addresses of the link segments, in order (one per link).
    const QList<QString> &linkAddresses() const { return m_addresses; }

    // What a tap on the n-th link does: the callback, then opening its address.
    void activateLink(int index);

private:
    void resplit();
    void render();

    QString m_text;
    LinkTextStyle m_style;
    QColor m_linkColor;
    std::function<void()> m_onLinkTap;
    QList<LinkSegment> m_segments;
    QList<QString> m_addresses;
};

} // namespace tav::ui
