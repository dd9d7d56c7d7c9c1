// Co-workers' drafts applied in place to the shown nodes: after each change the nodes, their
// connections and the connections' reach are those that taking the nodes again would give.

#include "brainstorm/logic/view/shown_nodes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tav::brainstorm {
namespace {

// Drafts are fed to one long-lived ShownNodes through moveDrafts, and the result is compared with
// a second object that receives the same drafts through setDrafts and then take. The small
// builders supply the node list and the drafts for both routes. One test walks a sequence of
// accepted changes, one checks that refused changes leave the object untouched, and one lets a
// local replace win over a draft. An update in place needs an earlier take of the same list and
// brainstorm.
BrainstormNode node(const QString &id, double x, double y, const QString &brainstorm = "b")
{
    BrainstormNode n;
    n.id = id;
    n.mindmapId = brainstorm;
    n.x = x;
    n.y = y;
    n.width = 140;
    n.height = 60;
    n.shape = QStringLiteral("rounded");
    return n;
}

// Five nodes of "b" in a chain of connections, and one of another brainstorm.
QList<BrainstormNode> chain()
{
    QList<BrainstormNode> all;
    for (int i = 0; i < 5; ++i) {
        BrainstormNode n = node(QStringLiteral("n%1").arg(i), i * 200.0, (i % 2) * 120.0);
        // Each link is stored on the later node and names the one before it, so n0 has none and
        // the five nodes give four connections.
        if (i > 0)
            n.connections = {QStringLiteral("n%1:left:right").arg(i - 1)};
        all.append(n);
    }
    all.append(node(QStringLiteral("elsewhere"), 0, 0, QStringLiteral("other")));
    return all;
}

// Sets only the id and the position; a test that needs another field, such as the width, adds it
// afterwards.
NodeDraft moveTo(const QString &id, double x, double y)
{
    NodeDraft d;
    d.itemId = id;
    d.x = x;
    d.y = y;
    return d;
}

// The shown nodes as a fresh take with the drafts gives them.
ShownNodes takenWith(const QList<BrainstormNode> &all, const QHash<QString, NodeDraft> &drafts)
{
    ShownNodes fresh;
    fresh.setDrafts(drafts);
    fresh.take(all, QStringLiteral("b"));
    return fresh;
}

TEST(ShownNodesDrafts, DraftsAppliedInPlaceShowWhatATakeShows)
{
    const QList<BrainstormNode> all = chain();
    ShownNodes shown;
    shown.take(all, QStringLiteral("b"));
    ASSERT_EQ(shown.reach().size(), 4); // kept from here on, so that it is worked out in place
    NodeDraft colour;
    colour.itemId = QStringLiteral("n3");
    colour.fillColorIndex = 5;
    // One draft mixes a NaN x and a huge y with an ordinary width.
    NodeDraft broken = moveTo(QStringLiteral("n4"), std::nan(""), 1e12);
    broken.width = 90;
    struct Step
    {
        const char *what;
        QHash<QString, NodeDraft> drafts;
        QStringList changed;
    };
    // Each step hands over the full set of drafts, not an addition to the last one. An id that is
    // left out has ended its draft: "one drag ends" omits n1, which is reported because it returns
    // to 200, 120.
    const QList<Step> steps {
        {"a first move", {{"n1", moveTo("n1", 250, 300)}}, {"n1"}},
        {"the same again", {{"n1", moveTo("n1", 250, 300)}}, {}},
        {"moved on, and a second drag",
            {{"n1", moveTo("n1", 260, 310)}, {"n2", moveTo("n2", 0, 400)}}, {"n1", "n2"}},
        {"a colour beside them",
            {{"n1", moveTo("n1", 260, 310)}, {"n2", moveTo("n2", 0, 400)}, {"n3", colour}}, {"n3"}},
        {"one drag ends", {{"n2", moveTo("n2", 0, 400)}, {"n3", colour}}, {"n1"}},
        {"a node of another brainstorm",
            {{"n2", moveTo("n2", 0, 400)}, {"n3", colour},
                {"elsewhere", moveTo("elsewhere", 5, 5)}},
            {}},
        {"fields not finite or absurd", {{"n4", broken}}, {"n2", "n3", "n4"}},
        {"every draft ends", {}, {"n4"}},
        // (Its view follows drafts from now on, though it stays where it is.)
        {"a draft where the node stands", {{"n0", moveTo("n0", 0, 0)}}, {"n0"}},
    };
    // The same object runs through all steps, so their order matters: the expected changes are
    // relative to the step before.
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        const quint64 before = shown.generation();
        const QList<BrainstormNode> nodesBefore = shown.nodes();
        // This must be the very list given to take; an equal list built separately is refused, as
        // the next test shows.
        const auto changed = shown.moveDrafts(step.drafts, all, QStringLiteral("b"));
        ASSERT_TRUE(changed.has_value());
        // Sorted because the order of the reported ids is not part of what is checked.
        QStringList sorted = *changed;
        sorted.sort();
        EXPECT_EQ(sorted, step.changed);
        // The generation counts changes of the node list, not moved nodes: two nodes moving in one
        // step add 1. A reported id alone adds nothing, as with n0 drafted to 0, 0.
        EXPECT_EQ(shown.generation(), before + (shown.nodes() == nodesBefore ? 0 : 1));
        const ShownNodes fresh = takenWith(all, step.drafts);
        EXPECT_EQ(shown.nodes(), fresh.nodes());
        EXPECT_EQ(shown.drafts(), fresh.drafts());
        EXPECT_EQ(shown.reach(), fresh.reach());
        EXPECT_EQ(shown.connections().connections.size(), fresh.connections().connections.size());
        EXPECT_EQ(shown.index(), fresh.index());
        EXPECT_TRUE(shown.penNodes().isEmpty());
    }
}

TEST(ShownNodesDrafts, WhatCannotChangeInPlaceIsLeftForATake)
{
    const QList<BrainstormNode> all = chain();
    QList<BrainstormNode> withStroke = all;
    withStroke[2].shape = QStringLiteral("pen");
    withStroke[2].penPoints = QStringLiteral("0,0 10,10");
    QList<BrainstormNode> twice = all;
    // n1 now appears twice, yet the case below drafts n3: a duplicate elsewhere in the list is
    // enough for a refusal.
    twice.append(all.at(1));
    struct Case
    {
        const char *what;
        QList<BrainstormNode> takenFrom;
        bool taken;
        QList<BrainstormNode> handed; // the node list handed with the drafts (empty: takenFrom)
        QString brainstorm;
        QString drafted;
    };
    const QList<Case> cases {
        {"never taken", all, false, {}, "b", "n1"},
        {"another node list", all, true, chain(), "b", "n1"},
        {"another brainstorm", all, true, {}, "other", "elsewhere"},
        {"a pen stroke drafted", withStroke, true, {}, "b", "n2"},
        {"an id shown twice", twice, true, {}, "b", "n3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ShownNodes shown;
        if (c.taken)
            shown.take(c.takenFrom, QStringLiteral("b"));
        const QList<BrainstormNode> before = shown.nodes();
        const quint64 generation = shown.generation();
        // Both branches are existing lists, so the reference binds without a copy and the default
        // case hands over the same list that was taken.
        const QList<BrainstormNode> &handed = c.handed.isEmpty() ? c.takenFrom : c.handed;
        // No value means refused, unlike an empty list, which means accepted with no node changed.
        EXPECT_FALSE(
            shown.moveDrafts({{c.drafted, moveTo(c.drafted, 7, 7)}}, handed, c.brainstorm));
        EXPECT_EQ(shown.nodes(), before);
        EXPECT_EQ(shown.generation(), generation);
        // A refused set of drafts is not remembered either.
        EXPECT_TRUE(shown.drafts().isEmpty());
    }
}

TEST(ShownNodesDrafts, TheUsersOwnEditKeepsItsNodesOverADraft)
{
    const QList<BrainstormNode> all = chain();
    ShownNodes shown;
    shown.take(all, QStringLiteral("b"));
    BrainstormNode edited = all.at(1);
    edited.x = 999;
    // The edit reaches only the shown nodes; the source list still has n1 at x 200 and is still
    // accepted below.
    shown.replace({edited});
    const auto changed = shown.moveDrafts(
        {{"n1", moveTo("n1", 5, 5)}, {"n2", moveTo("n2", 6, 6)}}, all, QStringLiteral("b"));
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(*changed, QStringList {"n2"});
    EXPECT_EQ(shown.node("n1")->x, 999);
    EXPECT_EQ(shown.node("n2")->x, 6);
    // The draft for n1 is kept although it is not applied to the node.
    EXPECT_EQ(shown.drafts().size(), 2);
}

} // namespace
} // namespace tav::brainstorm
