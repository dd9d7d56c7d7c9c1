// Two sides' changes of one brainstorm node put together against the state both last agreed on.

#include "model/forms/record_json.h"
#include "services/sync/exchange/node_merge.h"

#include <gtest/gtest.h>

#include <optional>

namespace tav::sync {
namespace {

// A node written out in a few words.
class N
{
public:
    N()
    {
        m_node.id = "n1";
        m_node.label = "Root by Ann";
        m_node.mindmapId = "m1";
        m_node.shape = "rounded";
        m_node.size = "medium";
        m_node.x = 100;
        m_node.y = 50;
        m_node.width = 140;
        m_node.height = 60;
    }
    N &label(const QString &label)
    {
        m_node.label = label;
        return *this;
    }
    N &at(double x, double y)
    {
        m_node.x = x;
        m_node.y = y;
        return *this;
    }
    N &sized(double width, double height)
    {
        m_node.width = width;
        m_node.height = height;
        return *this;
    }
    N &color(qint64 index)
    {
        m_node.colorIndex = index;
        return *this;
    }
    N &connectedTo(const QStringList &ids)
    {
        m_node.connectedTo = ids;
        return *this;
    }
    N &connections(const QStringList &texts)
    {
        m_node.connections = texts;
        return *this;
    }
    operator model::BrainstormNode() const { return m_node; }

private:
    model::BrainstormNode m_node;
};

struct MergeCase
{
    const char *name;
    std::optional<model::BrainstormNode> base;
    model::BrainstormNode ours;
    model::BrainstormNode theirs;
    model::BrainstormNode merged;
};

void PrintTo(const MergeCase &c, std::ostream *out)
{
    *out << c.name;
}

class NodeMergeTest : public ::testing::TestWithParam<MergeCase>
{
};

TEST_P(NodeMergeTest, BothSidesChangesStand)
{
    const MergeCase &c = GetParam();
    const model::BrainstormNode merged = mergeNode(c.base, c.ours, c.theirs);
    EXPECT_EQ(merged, c.merged) << "got      " << model::nodeToJson(merged).dump() << "\nexpected "
                                << model::nodeToJson(c.merged).dump();
}

INSTANTIATE_TEST_SUITE_P(Cases, NodeMergeTest,
    ::testing::Values(
        // The fault this rule is for: renamed here while moved there, and the other way round.
        MergeCase {"ALabelHereAndAPlaceThere", N(), N().label("Root renamed by Ann"),
            N().at(400, 300), N().label("Root renamed by Ann").at(400, 300)},
        MergeCase {"APlaceHereAndALabelThere", N(), N().at(400, 300),
            N().label("Root renamed by Ann"), N().label("Root renamed by Ann").at(400, 300)},
        MergeCase {"ASizeHereAndAColourThere", N(), N().sized(200, 80), N().color(3),
            N().sized(200, 80).color(3)},
        // The place is one field: x from one side and y from the other would be a place
        // neither side chose.
        MergeCase {"ThePlaceIsOneField", N(), N().at(100, 90), N().at(300, 50), N().at(100, 90)},
        MergeCase {
            "TheSizeIsOneField", N(), N().sized(140, 90), N().sized(200, 60), N().sized(140, 90)},
        MergeCase {"TheSameFieldChangedOnBothSidesIsOurs", N(), N().label("Ours"),
            N().label("Theirs"), N().label("Ours")},
        MergeCase {"AFieldChangedBackHereIsTheirs", N().label("Old"), N().label("Old"),
            N().label("Theirs"), N().label("Theirs")},
        // Connections by target (and sides): added on either side kept, removed on either side
        // gone, recoloured on one side taken from it.
        MergeCase {"ConnectionsAddedOnBothSidesOursFirst", N().connectedTo({"a"}),
            N().connectedTo({"a", "b"}), N().connectedTo({"a", "c"}),
            N().connectedTo({"a", "b", "c"})},
        MergeCase {"AConnectionRemovedThereIsGone", N().connectedTo({"a", "b"}),
            N().connectedTo({"a", "b"}).label("Ours"), N().connectedTo({"b"}),
            N().connectedTo({"b"}).label("Ours")},
        MergeCase {"AConnectionRecolouredThereAndOneAddedHere", N().connections({"a:right:left"}),
            N().connections({"a:right:left", "b:top:bottom"}), N().connections({"a:right:left:5"}),
            N().connections({"a:right:left:5", "b:top:bottom"})},
        // Without a base nothing counts as removed and every field is ours.
        MergeCase {"WithoutABaseEveryFieldIsOurs", std::nullopt,
            N().label("Root renamed by Ann").connectedTo({"a"}),
            N().at(400, 300).connectedTo({"b"}),
            N().label("Root renamed by Ann").connectedTo({"a", "b"})}),
    [](const ::testing::TestParamInfo<MergeCase> &info) { return info.param.name; });

} // namespace
} // namespace tav::sync
