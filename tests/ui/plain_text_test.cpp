// Text another person wrote shows as typed in every widget that could read it as markup.

#include "accounts/ui/session/session_notice_dialogs.h"
#include "accounts/ui/session/session_notice_rules.h"
#include "brainstorm/library/library_dialogs.h"
#include "brainstorm/panels/connection_panel.h"
#include "ui/dialogs/dialog_surface.h"
#include "ui/presence/item_presence_badge.h"
#include "ui/text/plain_text.h"
#include "ui/text/text_block.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <gtest/gtest.h>

#include <functional>

namespace tav::ui {
namespace {

// The characters a label puts on screen: its text as it stands, or what remains of it once
// read as markup.
QString shownText(const QLabel &label)
{
    // Follows QLabel's own choice: an AutoText label is read as markup only if its text looks like
    // it. A name "<b>x</b>" in such a label comes back as "x" and fails the comparison.
    const bool markup = label.textFormat() == Qt::RichText || label.textFormat() == Qt::MarkdownText
        || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
    if (!markup)
        return label.text();
    QTextDocument document;
    document.setHtml(label.text());
    return document.toPlainText();
}

// Qt shows tooltips in a private top-level label that can only be found by its object name. Null
// while no tooltip is visible.
QLabel *shownTooltip()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QStringLiteral("qtooltip_label") && widget->isVisible())
            return qobject_cast<QLabel *>(widget);
    return nullptr;
}

struct Name
{
    const char *what;
    QString text;
};

// Each name changes if it is read as markup: "<b>x</b>" loses its tags and "&amp;" shrinks to "&".
// The long one is 3 + 193 + 4 = 200 characters.
QList<Name> names()
{
    return {
        {"image tag", QStringLiteral("<img src=\"missing.png\">")},
        {"bold tag", QStringLiteral("<b>x</b>")},
        {"entity", QStringLiteral("&amp;")},
        {"200 characters",
            QStringLiteral("<u>") + QString(193, QLatin1Char('x')) + QStringLiteral("</u>")},
    };
}

// Where a name reaches the screen: the characters shown there, and those that should be.
struct Place
{
    const char *what;
    // Called with the raw name; it builds the widget, reads the text off it and lets it go again,
    // so no place affects the next.
    std::function<QString(const QString &)> shown;
    std::function<QString(const QString &)> expected;
};

QString asTyped(const QString &name)
{
    return name;
}

QString presenceTooltip(const QString &name)
{
    ItemPresenceBadge badge;
    badge.setViewers({{name, QColor(Qt::red)}});
    badge.show();
    // Sent straight to the badge, so the test does not depend on where the real mouse pointer is.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&badge, &enter);
    QString shown;
    // The badge shows its tooltip a moment after the pointer comes.
    const bool came = QTest::qWaitFor(
        [&] {
            QLabel *tip = shownTooltip();
            if (!tip)
                return false;
            shown = shownText(*tip);
            // "-" is the marker an earlier call left behind, so the wait goes on until this
            // badge's own tooltip replaces it.
            return shown != QStringLiteral("-");
        },
        30000);
    // Overwrites the tooltip so that the next call cannot take this one for its own.
    QToolTip::showText(QPoint(), QStringLiteral("-"));
    return came ? shown : QStringLiteral("(no tooltip)");
}

// The badge names a viewer by the first word only, so the image tag is expected as "<img".
QString firstWord(const QString &name)
{
    return name.section(QLatin1Char(' '), 0, 0);
}

QString dialogTitle(const QString &name)
{
    DialogSurface surface(name);
    return shownText(*surface.titleLabel());
}

QString dialogText(const QString &name)
{
    DialogSurface surface(QStringLiteral("Title"));
    return shownText(*surface.addText(name));
}

QString libraryDialogLabel(const QString &name, const char *objectName)
{
    // The QPointer turns null if the dialog deletes itself first, which makes the delete below
    // harmless. The name serves as both title and message, so one dialog covers both labels.
    QPointer<brainstorm::LibraryDialog> dialog = new brainstorm::LibraryDialog(nullptr,
        {.title = name, .confirmLabel = QStringLiteral("Delete"), .message = name},
        [](const QString &) { return true; });
    auto *label = dialog->findChild<QLabel *>(QString::fromLatin1(objectName));
    // A missing label gives a text that matches no name, so the test fails with a readable reason
    // instead of crashing.
    const QString shown = label ? shownText(*label) : QStringLiteral("(no label)");
    delete dialog;
    return shown;
}

QString connectionEnd(const QString &name)
{
    brainstorm::ConnectionInspector inspector({});
    model::BrainstormNode source;
    source.id = QStringLiteral("a");
    source.label = name;
    model::BrainstormNode target;
    target.id = QStringLiteral("b");
    target.label = QStringLiteral("Goal");
    // The ids tie the ends to the nodes: the connection leaves "a", which carries the name, on its
    // right side. That is why the expected text ends in " (right)".
    inspector.setConnection({QStringLiteral("a"), brainstorm::ConnectionSide::right,
                                QStringLiteral("b"), brainstorm::ConnectionSide::left},
        {source, target}, true);
    return shownText(*inspector.sourceText());
}

TEST(OtherPeoplesText, ShowsAsTypedInEveryPlace)
{
    const Place places[] = {
        {"co-viewer badge's tooltip", presenceTooltip, firstWord},
        {"dialog title", dialogTitle, asTyped},
        {"dialog text", dialogText, asTyped},
        {"brainstorm dialog title", [](const QString &n) { return libraryDialogLabel(n, "title"); },
            asTyped},
        {"brainstorm dialog message",
            [](const QString &n) { return libraryDialogLabel(n, "message"); }, asTyped},
        {"connection panel's end", connectionEnd,
            [](const QString &n) { return n + QStringLiteral(" (right)"); }},
        {"removed-from-space notice",
            [](const QString &n) {
                // Here the stored text is compared directly, without shownText, against the
                // sentence the rules build from the same name.
                accounts::ui::RemovedFromSpaceDialog dialog(n, {});
                return dialog.text()->text();
            },
            [](const QString &n) { return accounts::ui::removedFromSpaceText(n); }},
    };
    for (const Place &place : places)
        for (const Name &name : names()) {
            // Seven places times four names give 28 comparisons from one line, so a failure has to
            // say which pair it belongs to.
            SCOPED_TRACE(std::string(place.what) + ", " + name.what);
            EXPECT_EQ(
                place.shown(name.text).toStdString(), place.expected(name.text).toStdString());
        }
}

// Tooltips take the opposite way to the labels: the text is turned into markup that reads as the
// original.
TEST(PlainTooltip, ReadsAsTheTextAndStaysEmptyWhenEmpty)
{
    for (const Name &name : names()) {
        SCOPED_TRACE(name.what);
        QTextDocument document;
        document.setHtml(plainTooltip(name.text));
        // The result must look like rich text even for a name without tags, such as "&amp;";
        // otherwise Qt would show the escapes themselves.
        EXPECT_TRUE(Qt::mightBeRichText(plainTooltip(name.text)));
        EXPECT_EQ(document.toPlainText().toStdString(), name.text.toStdString());
    }
    // Qt shows no tooltip for an empty string, but markup wrapped around nothing would no longer
    // be empty.
    EXPECT_EQ(plainTooltip(QString()), QString());
}

} // namespace
} // namespace tav::ui
