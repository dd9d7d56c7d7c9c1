/*
 * Checks how text is cut into plain and link segments, which addresses count as web links, and
 * what happens when one is opened or activated in a link view. The opening tests share a fixture
 * that swaps the system's URL opener for a recorder, so no browser starts, and points the log at a
 * temporary directory. Two flags steer the recorder: one makes it throw, the other makes it report
 * a refusal. The tests then compare the recorded addresses, the number of log lines and the state
 * of the view.
 */
#include "base/errors.h"
#include "base/log.h"
#include "ui/text/external_links.h"
#include "ui/text/link_text.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tav::ui {

// GoogleTest finds this function by argument-dependent lookup, so it belongs in the namespace of
// LinkSegment and outside the anonymous one below. Without it a failed comparison falls back to
// generic printing. A segment without an address prints as "-".
void PrintTo(const LinkSegment &s, std::ostream *os)
{
    *os << '"' << s.text.toStdString() << "\" -> "
        << s.address.value_or(QStringLiteral("-")).toStdString();
}

namespace {

LinkSegment plain(const char *text)
{
    // No address at all is what marks a segment as plain; an empty address would compare as
    // different.
    return LinkSegment {QString::fromUtf8(text), std::nullopt};
}

LinkSegment link(const char *text, const char *address)
{
    return LinkSegment {QString::fromUtf8(text), QString::fromUtf8(address)};
}

TEST(SplitLinksTest, Table)
{
    struct Case
    {
        const char *text;
        QList<LinkSegment> expected;
    };
    const Case cases[] = {
        {"", {plain("")}},
        {"no links here", {plain("no links here")}},
        {"See https://example.com.",
            {plain("See "), link("https://example.com", "https://example.com"), plain(".")}},
        {"https://en.wikipedia.org/wiki/Rust_(language) rocks",
            {link("https://en.wikipedia.org/wiki/Rust_(language)",
                 "https://en.wikipedia.org/wiki/Rust_(language)"),
                plain(" rocks")}},
        {"(see http://a.org/x)",
            {plain("(see "), link("http://a.org/x", "http://a.org/x"), plain(")")}},
        // The parenthesis goes as unbalanced; the full stop before it stays.
        {"(http://a.org/x.)", {plain("("), link("http://a.org/x.", "http://a.org/x."), plain(")")}},
        {"WWW.Example.com/Page", {link("WWW.Example.com/Page", "https://WWW.Example.com/Page")}},
        {"HTTP://EXAMPLE.COM", {link("HTTP://EXAMPLE.COM", "HTTP://EXAMPLE.COM")}},
        {"<https://a.b/c>", {plain("<"), link("https://a.b/c", "https://a.b/c"), plain(">")}},
        {"a https://x.y\u00A0b",
            {plain("a "), link("https://x.y", "https://x.y"), plain("\u00A0b")}},
        {"two: www.a.com, https://b.com!?",
            {plain("two: "), link("www.a.com", "https://www.a.com"), plain(", "),
                link("https://b.com", "https://b.com"), plain("!?")}},
        {"quote \"https://q.org/\u00BB\"",
            {plain("quote \""), link("https://q.org/", "https://q.org/"), plain("\u00BB\"")}},
        // Trimming can leave a segment that is no web address; the view shows it plain.
        {"www.... end", {link("www", "www"), plain(".... end")}},
    };
    for (const Case &c : cases) {
        const QList<LinkSegment> got = splitLinks(QString::fromUtf8(c.text));
        EXPECT_EQ(got, c.expected) << c.text;
        QString joined;
        for (const LinkSegment &s : got)
            joined += s.text;
        // The segments put together must give the input back, so no character is lost, doubled or
        // moved, whatever the expected list says.
        EXPECT_EQ(joined, QString::fromUtf8(c.text));
    }
}

TEST(SplitLinksTest, HttpLinkTest)
{
    EXPECT_TRUE(isHttpLink(QStringLiteral("http://a.org")));
    EXPECT_TRUE(isHttpLink(QStringLiteral("HTTPS://A.ORG/x")));
    EXPECT_FALSE(isHttpLink(QStringLiteral("ftp://a.org")));
    EXPECT_FALSE(isHttpLink(QStringLiteral("javascript:alert(1)")));
    EXPECT_FALSE(isHttpLink(QStringLiteral("file:///etc/passwd")));
    EXPECT_FALSE(isHttpLink(QStringLiteral("word")));
    EXPECT_FALSE(isHttpLink(QStringLiteral("www.a.org")));
}

class ExternalLinksTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
        // directory.
        ASSERT_TRUE(dir.isValid());
        openLogFile(dir.path());
        setUrlOpenerForTesting([this](const QUrl &url) {
            // Recorded before the flags are looked at, so opened lists attempts, including those
            // that throw or are refused.
            opened << url.toString();
            if (fail)
                throw std::runtime_error("no browser");
            return accept;
        });
    }
    void TearDown() override
    {
        // The opener captured this fixture by pointer, so it must be replaced before the fixture
        // is destroyed.
        setUrlOpenerForTesting({});
        resetLogForTesting();
    }
    // A log file that cannot be opened counts as no lines. Empty parts are skipped because the
    // newline at the end of the file would otherwise add one to the count.
    QStringList logLines() const
    {
        QFile file(dir.filePath(QStringLiteral("tavrino.log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
    QStringList opened;
    bool fail = false;
    bool accept = true;
};

TEST_F(ExternalLinksTest, OnlyWebAddressesOpen)
{
    openExternalLink(QStringLiteral("https://tavrino.app/terms"));
    launchPageLink(QStringLiteral("http://tavrino.app/notes"));
    EXPECT_EQ(opened,
        (QStringList {QStringLiteral("https://tavrino.app/terms"),
            QStringLiteral("http://tavrino.app/notes")}));
    // The last entry has the right scheme but a broken host, so checking the prefix alone would
    // not be enough to reject it.
    for (const char *bad :
        {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.c", "word", "http://[bad"}) {
        EXPECT_THROW(openExternalLink(QString::fromLatin1(bad)), FormatError) << bad;
        EXPECT_THROW(launchPageLink(QString::fromLatin1(bad)), FormatError) << bad;
    }
    // Still the two from above: the rejected addresses threw before the opener was reached.
    EXPECT_EQ(opened.size(), 2);
}

TEST_F(ExternalLinksTest, LoggedOpenerLogsFailuresOnly)
{
    // Later counts are compared with this one, so lines already in the log do not matter.
    const int before = logLines().size();
    openLinkLogged(QStringLiteral("ftp://a.org"));
    openLinkLogged(QStringLiteral("word"));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(logLines().size(), before);

    openLinkLogged(QStringLiteral("https://a.org"));
    EXPECT_EQ(logLines().size(), before);
    fail = true;
    openLinkLogged(QStringLiteral("http://a.org"));
    const QStringList lines = logLines();
    // Fatal on purpose, since last() below must not be called on an empty list.
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_TRUE(
        lines.last().endsWith(QStringLiteral("INFO  Link liess sich nicht oeffnen: no browser")))
        << lines.last().toStdString();

    // An address the system refused to open is a failure too.
    fail = false;
    // Here the opener returns false instead of throwing, so there is no exception text to log; the
    // expected line names the address instead.
    accept = false;
    openLinkLogged(QStringLiteral("https://a.org/x?y=1"));
    const QStringList refused = logLines();
    ASSERT_EQ(refused.size(), before + 2);
    EXPECT_TRUE(refused.last().endsWith(QStringLiteral(
        "INFO  Link liess sich nicht oeffnen: no application opened https://a.org/x?y=1")))
        << refused.last().toStdString();
}

TEST_F(ExternalLinksTest, LinkTextViewEscapesAndOpens)
{
    int taps = 0;
    LinkText view(QStringLiteral("<b>x</b> https://a.org/?q=<i> & www.b.org"),
        LinkTextStyle {QFont(), QColor(Qt::white)}, QColor(Qt::magenta), [&taps] { ++taps; });
    // The first address ends before "<", so "<i>" stays text. The second shows that the view hands
    // out the completed address, not the typed one.
    EXPECT_EQ(view.linkAddresses(),
        (QStringList {QStringLiteral("https://a.org/?q="), QStringLiteral("https://www.b.org")}));
    EXPECT_EQ(view.textFormat(), Qt::RichText);
    EXPECT_FALSE(view.text().contains(QStringLiteral("<b>")));
    EXPECT_TRUE(view.text().contains(QStringLiteral("&lt;b&gt;")));

    view.activateLink(1);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(opened, QStringList {QStringLiteral("https://www.b.org")});

    // A new text replaces the links; the same text keeps them.
    view.setLinkText(QStringLiteral("plain words"));
    EXPECT_TRUE(view.linkAddresses().isEmpty());
    EXPECT_EQ(view.textFormat(), Qt::PlainText);
    EXPECT_EQ(view.text(), QStringLiteral("plain words"));
    // With no links left, index 0 is out of range; the call must neither count a tap nor open
    // anything.
    view.activateLink(0);
    EXPECT_EQ(taps, 1);

    view.setLinkText(QStringLiteral("a http://x.y b http://z.w"));
    EXPECT_EQ(view.linkAddresses().size(), 2);
    // splitLinks does return a link segment "www" here, but its address has no web scheme, so the
    // view offers no link and falls back to plain text.
    view.setLinkText(QStringLiteral("www.... end"));
    EXPECT_TRUE(view.linkAddresses().isEmpty());
    EXPECT_EQ(view.textFormat(), Qt::PlainText);
    view.setLinkText(QStringLiteral("a http://x.y b http://z.w"));
    int otherTaps = 0;
    view.setOnLinkTap([&otherTaps] { ++otherTaps; });
    view.activateLink(0);
    EXPECT_EQ(otherTaps, 1);
    EXPECT_EQ(opened.last(), QStringLiteral("http://x.y"));
}

} // namespace
} // namespace tav::ui
