// Two sides' changes of one event put together against the state both last agreed on.

#include "model/forms/record_json.h"
#include "services/sync/exchange/record_merge.h"

#include <gtest/gtest.h>

#include <optional>

namespace tav::sync {
namespace {

// An event written out in a few words.
class E
{
public:
    E()
    {
        m_event.id = "e1";
        m_event.title = "Review";
        m_event.startDate = DateTime::local(2026, 12, 14);
        m_event.endDate = DateTime::local(2026, 12, 14);
        m_event.startTime = "09:00";
        m_event.endTime = "10:00";
        m_event.category = "work";
        m_event.spaceId = "s1";
    }
    E &title(const QString &title)
    {
        m_event.title = title;
        return *this;
    }
    E &at(const QString &start, const QString &end)
    {
        m_event.startTime = start;
        m_event.endTime = end;
        return *this;
    }
    E &on(int day)
    {
        m_event.startDate = DateTime::local(2026, 12, day);
        m_event.endDate = DateTime::local(2026, 12, day);
        return *this;
    }
    E &colour(qint64 index)
    {
        m_event.colorIndex = index;
        return *this;
    }
    E &pinned(qint64 weekday)
    {
        m_event.isPinned = true;
        m_event.pinnedWeekday = weekday;
        return *this;
    }
    E &tags(const QStringList &ids)
    {
        m_event.tags = ids;
        return *this;
    }
    operator model::Event() const { return m_event; }

private:
    model::Event m_event;
};

struct MergeCase
{
    const char *name;
    std::optional<model::Event> base;
    model::Event ours;
    model::Event theirs;
    model::Event merged;
};

void PrintTo(const MergeCase &c, std::ostream *out)
{
    *out << c.name;
}

class EventMergeTest : public ::testing::TestWithParam<MergeCase>
{
};

TEST_P(EventMergeTest, BothSidesChangesStand)
{
    const MergeCase &c = GetParam();
    const model::Event merged = mergeEvent(c.base, c.ours, c.theirs);
    EXPECT_EQ(merged, c.merged) << "got      " << model::eventToJson(merged).dump() << "\nexpected "
                                << model::eventToJson(c.merged).dump();
}

INSTANTIATE_TEST_SUITE_P(Cases, EventMergeTest,
    ::testing::Values(
        // The fault this rule is for: a new title here, a new time there, made at once.
        MergeCase {"ATitleHereAndATimeThere", E(), E().title("Review by Ann"),
            E().at("10:44", "11:44"), E().title("Review by Ann").at("10:44", "11:44")},
        MergeCase {"ATimeHereAndATitleThere", E(), E().at("10:44", "11:44"),
            E().title("Review by Ann"), E().title("Review by Ann").at("10:44", "11:44")},
        MergeCase {"ATitleChangedOnBothSidesIsOurs", E(), E().title("mine"), E().title("theirs"),
            E().title("mine")},
        // The span is one field: a day moved here and a time there never end before they start.
        MergeCase {"TheSpanChangedOnBothSidesIsOurs", E(), E().on(15), E().at("18:00", "19:00"),
            E().on(15)},
        MergeCase {
            "APinHereAndAColourThere", E(), E().pinned(3), E().colour(4), E().pinned(3).colour(4)},
        MergeCase {"TagsAddedOnBothSidesAndOneTakenOffThere", E().tags({"red", "blue"}),
            E().tags({"red", "blue", "green"}), E().tags({"blue", "pink"}),
            E().tags({"blue", "green", "pink"})},
        MergeCase {"ATagTakenOffHereStaysOff", E().tags({"red", "blue"}), E().tags({"blue"}),
            E().tags({"red", "blue"}).title("Review by Mia"),
            E().tags({"blue"}).title("Review by Mia")},
        // Without a base nothing counts as removed: the tags are joined, the rest is ours.
        MergeCase {"WithoutABaseTagsAreJoinedAndTheRestIsOurs", std::nullopt,
            E().title("mine").tags({"red"}),
            E().title("theirs").at("10:44", "11:44").tags({"blue"}),
            E().title("mine").tags({"red", "blue"})},
        MergeCase {"NothingChangedThereKeepsOurs", E(), E().title("new").colour(2), E(),
            E().title("new").colour(2)}),
    [](const ::testing::TestParamInfo<MergeCase> &info) { return info.param.name; });

} // namespace
} // namespace tav::sync
