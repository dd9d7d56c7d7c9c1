// Details of the canvas found in use, on the real canvas: links in labels and descriptions open
// (once within the guard), the middle of a node's top and bottom selects it, the inspector's size
// boxes take typed numbers, the floating panels stay clear of the sidebar and inside the window,
// and a label longer than its node shows that it goes on.
#include "canvas_view_fixture.h"

#include "brainstorm/logic/editing/undo_history.h"
#include "brainstorm/panels/connection_panel.h"
#include "brainstorm/panels/node_panel.h"
#include "brainstorm/panels/node_style_toolbar.h"
#include "brainstorm/panels/pen_toolbar.h"
#include "brainstorm/scene/node/node_item.h"
#include "ui/color/color_picker_popover.h"
#include "ui/color/color_swatch_button.h"
#include "ui/text/external_links.h"

#include <QFile>
#include <QFocusEvent>
#include <QFrame>
#include <QGraphicsTextItem>
#include <QLineEdit>
#include <QVariantAnimation>

namespace tav::brainstorm {
namespace {

using testing::CanvasFixture;

class CanvasDetailsTest : public CanvasFixture
{
protected:
    void SetUp() override
    {
        CanvasFixture::SetUp();
        ui::setUrlOpenerForTesting([this](const QUrl &url) {
            m_opened << url.toString();
            return m_openerAccepts;
        });
    }
    void TearDown() override
    {
        ui::setUrlOpenerForTesting({});
        CanvasFixture::TearDown();
    }
    QPoint screenOf(const NodeItem *item, QPointF local)
    {
        return m_canvas->canvasView()->mapFromScene(item->mapToScene(local));
    }
    // A point of the node's body over the link to the address (scanned in 2-unit steps).
    std::optional<QPointF> linkPoint(const NodeItem *item, const QString &address)
    {
        const QRectF body = item->bodyRect();
        for (double y = body.top() + 1; y < body.bottom(); y += 2)
            for (double x = body.left() + 1; x < body.right(); x += 2)
                if (item->linkAt({x, y}) == address)
                    return QPointF(x, y);
        return std::nullopt;
    }
    void clickAt(QPoint at)
    {
        QTest::mouseMove(viewport(), at);
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, at);
        settle();
    }
    QStringList logLines() const
    {
        QFile file(m_tmp.filePath(QStringLiteral("tavrino.log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    static void finish(QObject *owner)
    {
        for (auto *a : owner->findChildren<QVariantAnimation *>())
            if (a->state() == QAbstractAnimation::Running)
                a->setCurrentTime(a->duration());
    }

    QStringList m_opened;
    bool m_openerAccepts = true;
};

// --- Links ----------------------------------------------------------------------------------

TEST_F(CanvasDetailsTest, ALinkInTheLabelOpensOnceAndStartsNoEditing)
{
    const QString b = addBrainstorm();
    const auto node = addNode(b, 100, 100, "see https://example.com/a now", 220, 60);
    auto &canvas = openCanvas();
    NodeItem *item = canvas.nodeItem(node.id);
    ASSERT_TRUE(item);
    const auto link = linkPoint(item, "https://example.com/a");
    ASSERT_TRUE(link);
    const QPoint at = screenOf(item, *link);

    // The pointer over the link is the hand; over the rest of the body the open hand.
    QTest::mouseMove(viewport(), at);
    EXPECT_EQ(item->cursor().shape(), Qt::PointingHandCursor);
    const QPoint plain = screenOf(item, item->bodyRect().topLeft() + QPointF(6, 6));
    QTest::mouseMove(viewport(), plain);
    EXPECT_EQ(item->cursor().shape(), Qt::OpenHandCursor);

    clickAt(at);
    EXPECT_EQ(m_opened, QStringList {"https://example.com/a"});
    EXPECT_EQ(canvas.selection().ids(), QStringList {node.id}); // the press still selects
    // A second click and a double click right after neither open it again nor start editing.
    clickAt(at);
    QTest::mouseDClick(viewport(), Qt::LeftButton, {}, at);
    settle();
    EXPECT_EQ(m_opened.size(), 1);
    EXPECT_FALSE(item->isEditing());

    // A drag that starts on the link moves the node and opens nothing.
    QTest::mousePress(viewport(), Qt::LeftButton, {}, at);
    for (int i = 1; i <= 5; ++i)
        QTest::mouseMove(viewport(), at + QPoint(8 * i, 4 * i));
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, at + QPoint(40, 20));
    settle();
    EXPECT_DOUBLE_EQ(stored(node.id)->x, 140);
    EXPECT_EQ(m_opened.size(), 1);

    // Within the guard a double click elsewhere on the body starts no editing either; while the
    // editor shows there are no links.
    QTest::mouseDClick(viewport(), Qt::LeftButton, {}, plain);
    settle();
    EXPECT_FALSE(item->isEditing());
    item->startLabelEdit();
    EXPECT_FALSE(item->linkAt(*link));
}

TEST_F(CanvasDetailsTest, ANodeMadeByTheLinkCommandOpensItsAddress)
{
    const QString b = addBrainstorm();
    const auto node = addNode(b, 100, 100);
    auto &canvas = openCanvas();
    NodeItem *item = canvas.nodeItem(node.id);
    ASSERT_TRUE(item);
    item->startLabelEdit();
    settle();
    item->editor()->setPlainText(QStringLiteral("/link https://example.com"));
    item->commitLabelEdit();
    settle();
    ASSERT_EQ(stored(node.id)->label, "example.com");
    ASSERT_EQ(stored(node.id)->description, "https://example.com");
    item->finishAnimations();

    // The address under the label opens with a click; a refused one is written to the log.
    const auto link = linkPoint(item, "https://example.com");
    ASSERT_TRUE(link);
    m_openerAccepts = false;
    clickAt(screenOf(item, *link));
    EXPECT_EQ(m_opened, QStringList {"https://example.com"});
    const QStringList lines = logLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().contains(QStringLiteral("INFO  Link liess sich nicht oeffnen: ")))
        << lines.last().toStdString();
}

// --- Anchors --------------------------------------------------------------------------------

TEST_F(CanvasDetailsTest, TheMiddleOfTheTopAndBottomSelectsAndTheDotStartsALink)
{
    const QString b = addBrainstorm();
    const auto node = addNode(b, 100, 100, "Short", 140, 52);
    const auto other = addNode(b, 400, 100, "Other");
    auto &canvas = openCanvas();
    NodeItem *item = canvas.nodeItem(node.id);
    ASSERT_TRUE(item);
    const QPointF top = anchorPoints(140, 52)[0];
    const QPointF bottom = anchorPoints(140, 52)[2];

    for (const QPointF at : {top + QPointF(0, 14), bottom - QPointF(0, 14)}) {
        canvas.selection().setIds({other.id});
        settle();
        // Near enough that the anchor shows, inside the old 40-unit box, beside its dot.
        clickAt(screenOf(item, at));
        EXPECT_EQ(canvas.selection().ids(), QStringList {node.id});
        EXPECT_EQ(canvas.pointerInput().state().connectionDragSourceId, std::nullopt);
    }

    // On the dot a press starts a connection.
    const QPoint dot = screenOf(item, top + QPointF(0, 3));
    QTest::mouseMove(viewport(), dot);
    QTest::mousePress(viewport(), Qt::LeftButton, {}, dot);
    EXPECT_EQ(canvas.pointerInput().state().connectionDragSourceId, node.id);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, dot);
    settle();
}

// --- Inspector ------------------------------------------------------------------------------

TEST_F(CanvasDetailsTest, TheSizeBoxesTakeTypedNumbers)
{
    const QString b = addBrainstorm();
    const auto node = addNode(b, 100, 100, "Box");
    auto &canvas = openCanvas();
    canvas.selection().setIds({node.id});
    settle();
    NodeInspector *inspector = canvas.panels().nodeInspector();
    ASSERT_TRUE(inspector->isVisible());
    SizeStepper *w = inspector->stepper("W");
    SizeStepper *h = inspector->stepper("H");
    ASSERT_TRUE(w && h);
    const int steps = canvas.undoHistory().undoCount(b);

    // A click on the number opens the field with the value selected; Enter hands it on and gives
    // the keys back to the canvas.
    QTest::mouseClick(w, Qt::LeftButton, {}, w->numberRect().center());
    ASSERT_TRUE(w->isTyping());
    EXPECT_EQ(w->field()->selectedText(), "140");
    EXPECT_TRUE(canvas.isTextEditing());
    QTest::keyClick(w->field(), Qt::Key_Delete); // edits the text, deletes no node
    QTest::keyClicks(w->field(), "250");
    QTest::keyClick(w->field(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(w->isTyping());
    EXPECT_DOUBLE_EQ(stored(node.id)->width, 250);
    EXPECT_EQ(w->valueText(), "250");
    EXPECT_EQ(canvas.undoHistory().undoCount(b), steps + 1);
    EXPECT_TRUE(canvas.canvasView()->hasFocus());

    // Out of range clamps as the arrows do; Escape keeps the value.
    QTest::mouseClick(h, Qt::LeftButton, {}, h->numberRect().center());
    QTest::keyClicks(h->field(), "12");
    QTest::keyClick(h->field(), Qt::Key_Return);
    settle();
    EXPECT_DOUBLE_EQ(stored(node.id)->height, 40);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->numberRect().center());
    QTest::keyClicks(w->field(), "90");
    QTest::keyClick(w->field(), Qt::Key_Escape);
    settle();
    EXPECT_DOUBLE_EQ(stored(node.id)->width, 250);
    EXPECT_TRUE(canvas.canvasView()->hasFocus());

    // Leaving the field counts: the focus goes elsewhere, the number is stored.
    QTest::mouseClick(w, Qt::LeftButton, {}, w->numberRect().center());
    QTest::keyClicks(w->field(), "90");
    canvas.canvasView()->setFocus();
    settle();
    EXPECT_FALSE(w->isTyping());
    EXPECT_DOUBLE_EQ(stored(node.id)->width, 90);
    // Text that is no number changes nothing.
    QTest::mouseClick(w, Qt::LeftButton, {}, w->numberRect().center());
    QTest::keyClicks(w->field(), "wide");
    QTest::keyClick(w->field(), Qt::Key_Return);
    settle();
    EXPECT_DOUBLE_EQ(stored(node.id)->width, 90);
    EXPECT_TRUE(stored(node.id).has_value());

    // Another window taking the focus for a while leaves the typing as it is; the screen going
    // while a number is typed stores nothing.
    QTest::mouseClick(w, Qt::LeftButton, {}, w->numberRect().center());
    QTest::keyClicks(w->field(), "300");
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(w->field(), &away);
    EXPECT_TRUE(w->isTyping());
    m_canvas.reset();
    EXPECT_DOUBLE_EQ(stored(node.id)->width, 90);
}

// --- Placement ------------------------------------------------------------------------------

TEST_F(CanvasDetailsTest, PanelsStayClearOfTheSidebarAndInsideTheWindow)
{
    const QString b = addBrainstorm();
    const auto left = addNode(b, 0, 300, "By the edge");
    const auto low = addNode(b, 840, 600, "Low");
    model::NodeChanges link;
    link.connections = QStringList {low.id + QStringLiteral(":right:left")};
    stores().nodes().updateMindMapNode(left.copyNode(link));
    auto &canvas = openCanvas();
    canvas.setSidebarExpanded(true);
    finish(&canvas);
    settle();
    const QRect inside(292, 8, 1000 - 292 - 8, 700 - 16);

    // The inspectors start right of the open sidebar's panel.
    canvas.selection().setIds({left.id});
    settle();
    EXPECT_EQ(canvas.panels().nodeInspector()->geometry().left(), 304);
    canvas.selection().setIds({});
    canvas.selection().setConnection(
        ConnectionRef {left.id, model::ConnectionSide::right, low.id, model::ConnectionSide::left});
    settle();
    ASSERT_TRUE(canvas.panels().connectionInspector()->isVisible());
    EXPECT_EQ(canvas.panels().connectionInspector()->geometry().left(), 304);
    canvas.selection().setConnection(std::nullopt);

    // The colour panel of a node by the left edge and of one by the bottom-right corner.
    for (const QString &id : {left.id, low.id}) {
        canvas.selection().setIds({id});
        settle();
        NodeStyleToolbar *bar = canvas.panels().styleToolbar();
        ASSERT_TRUE(bar->isVisible());
        bar->pressSwatch(true);
        finish(bar);
        settle();
        ASSERT_TRUE(bar->picker());
        EXPECT_TRUE(inside.contains(bar->geometry())) << id.toStdString();
        bar->picker()->toggleCustom(); // it grows
        finish(bar->picker());
        finish(bar);
        settle();
        EXPECT_TRUE(inside.contains(bar->geometry())) << id.toStdString();
        bar->pressSwatch(true);
    }
    // With the sidebar folded the room begins at the rail's edge, 68 px.
    canvas.setSidebarExpanded(false);
    finish(&canvas);
    canvas.selection().setIds({left.id});
    settle();
    canvas.panels().styleToolbar()->pressSwatch(false);
    finish(canvas.panels().styleToolbar());
    settle();
    EXPECT_GE(canvas.panels().styleToolbar()->geometry().left(), 68);
}

TEST_F(CanvasDetailsTest, TheColourPopupOfAButtonStaysInsideTheWindow)
{
    addBrainstorm();
    auto &canvas = openCanvas();
    canvas.resize(1000, 180);
    canvas.pen().setMode(true);
    settle();
    ui::ColorSwatchButton *button = canvas.panels().penToolbar()->colorButton();
    button->openPicker();
    QFrame *popup = button->popup();
    ASSERT_TRUE(popup);
    const auto boxOf = [&] { return popup->geometry().adjusted(16, 16, -16, -16); };
    const QRect window = canvas.window()->geometry();
    EXPECT_TRUE(window.contains(boxOf())) << boxOf().bottom() << " " << window.bottom();
    const int before = popup->height();
    button->picker()->toggleCustom();
    finish(button->picker());
    EXPECT_TRUE(QTest::qWaitFor([&] { return popup->height() > before; }, 2000));
    EXPECT_GE(boxOf().top(), window.top());
    EXPECT_TRUE(window.contains(boxOf()) || boxOf().height() > window.height());
    popup->close();
}

// --- Long labels ----------------------------------------------------------------------------

TEST_F(CanvasDetailsTest, ALabelLongerThanItsNodeEndsWithAnEllipsis)
{
    const QString b = addBrainstorm();
    QString words;
    for (int i = 0; i < 160; ++i)
        words += QStringLiteral("word%1 ").arg(i);
    const auto longOne = addNode(b, 100, 100, words.trimmed());
    const auto shortOne = addNode(b, 400, 100, "Short");
    auto described = addNode(b, 100, 800, "Title");
    model::NodeChanges d;
    d.description = words.trimmed();
    stores().nodes().updateMindMapNode(described.copyNode(d));
    auto &canvas = openCanvas();
    settle();

    NodeItem *item = canvas.nodeItem(longOne.id);
    ASSERT_TRUE(item);
    EXPECT_DOUBLE_EQ(item->liveBox().height, 600); // the greatest height a label grows a node to
    EXPECT_TRUE(item->showsCutText());
    EXPECT_TRUE(item->shownLabelText().endsWith(QChar(0x2026)));
    EXPECT_TRUE(words.startsWith(item->shownLabelText().chopped(1)));
    EXPECT_FALSE(canvas.nodeItem(shortOne.id)->showsCutText());
    EXPECT_EQ(canvas.nodeItem(shortOne.id)->shownLabelText(), "Short");

    // A long description: the label whole, the description cut.
    NodeItem *withText = canvas.nodeItem(described.id);
    EXPECT_TRUE(withText->showsCutText());
    EXPECT_EQ(withText->shownLabelText(), "Title");
    EXPECT_TRUE(withText->shownDescriptionText().endsWith(QChar(0x2026)));

    // A wider node shows more of it.
    const int shown = item->shownLabelText().size();
    model::NodeChanges wide;
    wide.width = 400;
    stores().nodes().updateMindMapNode(stored(longOne.id)->copyNode(wide));
    settle();
    // It keeps the height the label needs at the new width (the record's own is smaller).
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored(longOne.id)->height > 400; }, 2000));
    settle();
    item->finishAnimations();
    EXPECT_DOUBLE_EQ(item->liveBox().height, stored(longOne.id)->height);
    EXPECT_GT(item->shownLabelText().size(), shown);
}

} // namespace
} // namespace tav::brainstorm
