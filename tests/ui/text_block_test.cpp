/*
 * Checks that long text is cut to a number of lines with an ellipsis at the end, and that a
 * block's height follows that limit. The expected line counts come from a separate layout pass in
 * the test, not from the code under test.
 */
#include "ui/text/text_block.h"
#include "ui/theme/typography.h"

#include <QTextLayout>

#include <gtest/gtest.h>

namespace tav::ui {
namespace {

// How many lines the text takes at the width, laid out as the block lays it out.
int lineCount(const QString &text, const QFont &font, double width)
{
    QString separated = text;
    // QTextLayout doesn't break at a newline character, only at the Unicode line separator.
    separated.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(separated, font);
    QTextOption option;
    // Breaking inside a word is allowed as a last resort. Without it the 3000 letters of one case
    // would stay on a single line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int count = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width must be set before the next createLine, because it decides where that line
        // starts.
        line.setLineWidth(width);
        ++count;
    }
    layout.endLayout();
    return count;
}

TEST(TextBlockTest, ElidesToAtMostTheLinesOfItsWidth)
{
    const QFont font = bodyFont(11);
    const double width = 394;
    QStringList twelve;
    for (int i = 1; i <= 12; ++i)
        twelve << QStringLiteral("line %1").arg(i);
    const QString words = QStringLiteral("Could not open box tasks: ").repeated(60);
    const QString oneWord = QStringLiteral("x").repeated(3000);
    struct Case
    {
        const char *name;
        QString text;
        bool cut;
    };
    const Case cases[] = {
        {"short", QStringLiteral("Could not read your accounts."), false},
        {"eight lines", twelve.mid(0, 8).join(u'\n'), false},
        {"twelve lines", twelve.join(u'\n'), true},
        {"one long line of words", words, true},
        {"one word longer than eight lines", oneWord, true},
    };
    for (const Case &c : cases) {
        const QString shown = elideToLines(c.text, font, width, 8);
        if (!c.cut) {
            EXPECT_EQ(shown, c.text) << c.name;
            continue;
        }
        // Exactly eight, so the ellipsis has to fit on the last line and not open a ninth.
        EXPECT_EQ(lineCount(shown, font, width), 8) << c.name;
        EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << c.name;
        // What is shown is the start of the text.
        EXPECT_TRUE(c.text.startsWith(shown.chopped(1).trimmed())) << c.name;
    }
    EXPECT_EQ(elideToLines(twelve.join(u'\n'), font, width, 8),
        twelve.mid(0, 8).join(u'\n') + QStringLiteral("…"));
    // Without a limit nothing is cut.
    EXPECT_EQ(elideToLines(words, font, width, 0), words);
}

TEST(TextBlockTest, LineLimitSetsTheHeight)
{
    const QString words = QStringLiteral("Could not open box tasks: ").repeated(60);
    TextBlock block(words, bodyFont(11), 1.5, [](const AppTheme &t) { return t.palette.text; });
    EXPECT_GT(block.heightForWidth(394), 8 * 16.5);
    block.setMaxLines(8);
    EXPECT_EQ(block.heightForWidth(394), 132); // 8 lines of 11 × 1.5
    EXPECT_TRUE(block.shownText(394).endsWith(QStringLiteral("…")));
}

} // namespace
} // namespace tav::ui
