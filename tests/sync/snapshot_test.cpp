// Which records make up a space's snapshot, its stored form, the comparison with the stored one,
// and the record texts kept between passes.

#include "sync_fixture.h"

#include "model/forms/record_json.h"
#include "services/sync/exchange/record_text_cache.h"
#include "services/sync/exchange/space_snapshot.h"
#include "services/sync/exchange/sync_snapshot_store.h"
#include "store/box.h"

namespace tav::sync {
namespace {

using testing::SyncFixture;

QStringList idsOf(const SnapshotEntries &entries)
{
    QStringList ids;
    for (const auto &[id, text] : entries)
        ids << QString::fromUtf8(id);
    return ids;
}

class SnapshotTest : public SyncFixture
{
protected:
    // Records of the spaces "team", "other" and "personal", and of none.
    void putRecordsOfSeveralSpaces()
    {
        // The tests name the exact categories they expect, so whatever the profile already holds
        // must go first.
        clearCategories();
        putBoard("b-team");
        putBoard("b-other", "other");
        putBoard("b-personal", "personal");
        model::Board legacy = putBoard("b-legacy");
        legacy.spaceId.reset(); // no space means personal
        // Stored a second time under the same id, which replaces the board that putBoard stored
        // with a space.
        m_stores->boardRepository().put(legacy);
        putTask("t-team", "b-team");
        putTask("t-other", "b-other");
        // No board "b-gone" is put, so this task belongs to no space and must be missing from the
        // checked lists.
        putTask("t-orphan", "b-gone");
        putBrainstorm("m-team");
        putBrainstorm("m-other", "other");
        // A node reaches its space through its brainstorm, as a task or a label does through its
        // board; none of the three is given a space here.
        putNode("n-team", "m-team");
        putNode("n-other", "m-other");
        putLabel("l-team", QString("b-team"));
        putLabel("l-other", QString("b-other"));
        putLabel("l-none", std::nullopt);
        putFolder("f-team");
        putFolder("f-other", "other");
        putEvent("e-team");
        putEvent("e-personal", "personal");
        // Categories carry no space: each snapshot takes both, even that of "nobody", which has no
        // other record.
        putCategory("c-1");
        putCategory("c-2");
    }
};

TEST_F(SnapshotTest, MembershipFollowsSpacesBoardsAndBrainstorms)
{
    putRecordsOfSeveralSpaces();

    // One cache serves all the cases, so building the snapshot of one space must not disturb what
    // the next one reads.
    RecordTextCache records(m_engine);
    struct Case
    {
        QString space;
        Collection collection;
        QStringList ids;
    };
    // The lists are in id order, as idsOf keeps the order of the entries: "b-legacy" comes before
    // "b-personal", although it was put after it.
    const Case cases[] = {
        {"team", Collection::boards, {"b-team"}},
        {"team", Collection::tasks, {"t-team"}},
        {"team", Collection::brainstorms, {"m-team"}},
        {"team", Collection::nodes, {"n-team"}},
        {"team", Collection::labels, {"l-team"}},
        {"team", Collection::folders, {"f-team"}},
        {"team", Collection::events, {"e-team"}},
        {"team", Collection::categories, {"c-1", "c-2"}},
        {"other", Collection::boards, {"b-other"}},
        {"other", Collection::tasks, {"t-other"}},
        {"other", Collection::labels, {"l-other"}},
        {"other", Collection::categories, {"c-1", "c-2"}},
        {"personal", Collection::boards, {"b-legacy", "b-personal"}},
        {"personal", Collection::events, {"e-personal"}},
        {"nobody", Collection::boards, {}},
        {"nobody", Collection::categories, {"c-1", "c-2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.space + " " + wireName(c.collection)).toStdString());
        EXPECT_EQ(idsOf(buildSpaceSnapshot(records, c.space)[c.collection]), c.ids);
    }
}

// Holds pendingSpaceChanges against a plain reference: the whole snapshot is built and
// diffSnapshots compares it with the stored one. Both ways must agree for each stored state.
TEST_F(SnapshotTest, PendingChangesAreTheDifferenceToTheBuiltSnapshot)
{
    putRecordsOfSeveralSpaces();
    RecordTextCache records(m_engine);
    // merge adds only ids that are not there yet, so the categories, which occur in all three
    // snapshots, come in once.
    SpaceSnapshot everyone;
    for (const QString space : {"team", "other", "personal"})
        for (Collection c : kCollections)
            everyone[c].merge(buildSpaceSnapshot(records, space)[c]);
    for (const QString space : {"team", "other", "personal", "nobody"}) {
        const SpaceSnapshot current = buildSpaceSnapshot(records, space);
        // One text changed, one record never sent, one in doubt, and records deleted here at
        // both ends of a collection.
        SpaceSnapshot changed = current;
        // For "team" this leaves "b-team" and "t-team" with other texts and "e-team" in doubt,
        // while "m-team", "n-team", "l-team", "f-team" and "c-1" are missing from the stored side
        // and so count as never sent.
        for (Collection c : kCollections) {
            SnapshotEntries &entries = changed[c];
            // An empty collection has no first entry to change; for "nobody" that is every
            // collection but the categories.
            if (entries.empty())
                continue;
            // The added space leaves the meaning of the JSON alone and changes only the text,
            // which is what the comparison goes by.
            if (c == Collection::tasks || c == Collection::boards)
                entries.begin()->second += " ";
            else if (c == Collection::events)
                entries.begin()->second = inDoubtText();
            else
                entries.erase(entries.begin());
        }
        // These ids sort before and after the "n-" ones, so one delete lies ahead of the first
        // current node and the other past the last.
        changed[Collection::nodes].emplace("a-gone", "{}");
        changed[Collection::nodes].emplace("z-gone", "{}");
        const std::pair<const char *, SpaceSnapshot> storedCases[] = {
            {"nothing stored", {}},
            {"all sent", current},
            {"changes here", changed},
            // Records of other spaces in the stored one are deleted; theirs in the boxes are
            // passed over.
            {"every space", everyone},
        };
        for (const auto &[what, stored] : storedCases) {
            SCOPED_TRACE((space + ", " + what).toStdString());
            // With nothing stored, each current record is an upsert and there are no deletes; with
            // all sent, both sides are empty.
            const SpaceChanges expected = diffSnapshots(current, stored);
            const SpaceChanges got = pendingSpaceChanges(records, space, stored);
            // Upserts are lists, so the order of the records has to agree too, not just the set of
            // them.
            EXPECT_EQ(got.upserts, expected.upserts);
            EXPECT_EQ(got.deletes, expected.deletes);
        }
    }
}

TEST_F(SnapshotTest, TextsAreTheJsonFormsWithLabelsAndCategoriesShort)
{
    clearCategories();
    const model::Board board = putBoard("b1");
    const model::Tag label = putLabel("l1", QString("b1"));
    putCategory("c1");
    RecordTextCache records(m_engine);
    const SpaceSnapshot snapshot = buildSpaceSnapshot(records, "team");
    model::Board cut = board;
    // The board in memory has the clock's microseconds while the snapshot text stops at
    // milliseconds, so the expected board is cut before it is turned into JSON.
    cut.createdAt = DateTime::fromMilliseconds(board.createdAt.millisecondsSinceEpoch(), false);
    EXPECT_EQ(
        snapshot[Collection::boards].at("b1").toStdString(), dumpJson(model::boardToJson(cut)));
    // The literal pins the fields and their order. Snapshots are compared as text, so another
    // field or order would make labels already exchanged look changed.
    EXPECT_EQ(snapshot[Collection::labels].at("l1").toStdString(),
        R"({"id":"l1","name":"Label l1","colorIndex":0,"colorValue":-1,"boardId":"b1"})");
    EXPECT_EQ(snapshot[Collection::categories].at("c1").toStdString(),
        R"({"id":"c1","name":"Category c1","colorIndex":1})");
}

TEST_F(SnapshotTest, ATextStaysTheSameWhenTheBoxIsReadBackFromItsFile)
{
    // The clock has microseconds; a box keeps milliseconds.
    putTask("t1", "b1");
    // The task belongs to "team" only through this board; without it the lookup of "t1" below
    // would throw.
    putBoard("b1");
    QByteArray before;
    {
        RecordTextCache records(m_engine);
        before = buildSpaceSnapshot(records, "team")[Collection::tasks].at("t1");
    }
    // The quote right after .123 shows that the time ends with the milliseconds.
    EXPECT_FALSE(before.contains(".123456"));
    EXPECT_TRUE(before.contains(".123\""));
    // From here on the records come from the file, where the microseconds are gone. If the text
    // differed from the one before, unchanged records would count as changed after a restart.
    m_profiles->close();
    m_profiles->open("1000");
    // A new cache, so that no text made before the reopening can answer.
    RecordTextCache records(m_engine);
    EXPECT_EQ(buildSpaceSnapshot(records, "team")[Collection::tasks].at("t1"), before);
}

TEST_F(SnapshotTest, TheCacheFollowsEveryChangeOfItsBoxes)
{
    putBoard("b1");
    putTask("t1", "b1", "first");
    // Made after the first records: the cache has to take in what the boxes already hold as well
    // as what changes later.
    RecordTextCache records(m_engine);
    EXPECT_TRUE(buildSpaceSnapshot(records, "team")[Collection::tasks].at("t1").contains("first"));
    // Between two builds "t1" is changed and then removed, and "t2" is added. The last state
    // counts, so the earlier change must not bring "t1" back.
    putTask("t1", "b1", "second");
    putTask("t2", "b1");
    m_stores->taskRepository().remove("t1");
    EXPECT_EQ(idsOf(buildSpaceSnapshot(records, "team")[Collection::tasks]), QStringList {"t2"});
    // An id that was removed may return, and must then show its new text.
    putTask("t1", "b1", "third");
    EXPECT_TRUE(buildSpaceSnapshot(records, "team")[Collection::tasks].at("t1").contains("third"));
    // Another profile opened: its boxes are read whole.
    m_profiles->open("2000");
    // This is still the same cache object, so "t1" and "t2" of the first profile must not survive
    // in it.
    EXPECT_TRUE(buildSpaceSnapshot(records, "team")[Collection::tasks].empty());
}

TEST(SpaceSnapshotTest, StoredFormRoundTripsAndHoldsEveryCollection)
{
    SpaceSnapshot snapshot;
    // The quote in the id occurs in the key and again in the record text, which takes it through
    // both levels of escaping.
    snapshot[Collection::tasks].emplace("t\"1", R"({"id":"t\"1","title":"x"})");
    snapshot[Collection::categories].emplace("c1", R"({"id":"c1"})");
    const QByteArray text = snapshotToText(snapshot);
    // A record text is a JSON string within the outer document and is escaped once more: the id
    // t"1 is t\"1 as a key but t\\\"1 inside the text. Collections without records are written
    // too, as empty objects.
    EXPECT_EQ(text.toStdString(),
        R"({"boards":{},"tasks":{"t\"1":"{\"id\":\"t\\\"1\",\"title\":\"x\"}"},"brainstorms":{},)"
        R"("folders":{},"events":{},"nodes":{},"labels":{},"categories":{"c1":"{\"id\":\"c1\"}"}})");
    EXPECT_EQ(snapshotFromText(view(text)), snapshot);
    // Texts that need escaping (controls, non-ASCII, invalid UTF-8) are written as a JSON
    // document of the same entries would write them.
    SpaceSnapshot odd;
    odd[Collection::nodes].emplace("n\n1", "{\"label\":\"Äpfel\\t\u0001\"}");
    odd[Collection::nodes].emplace("n2", QByteArray("bad \xff byte"));
    Json expected = Json::object();
    // The stored form names each collection, so the expected document needs the empty ones as
    // well.
    for (Collection c : kCollections)
        expected[wireName(c)] = Json::object();
    expected["nodes"]["n\n1"] = "{\"label\":\"Äpfel\\t\u0001\"}";
    expected["nodes"]["n2"] = "bad \xff byte";
    EXPECT_EQ(snapshotToText(odd).toStdString(), dumpJson(expected));
    // Unknown names are ignored, missing ones are empty.
    EXPECT_EQ(snapshotFromText(R"({"tasks":{"a":"1"},"extra":{"b":"2"}})").size(), 1u);
    // A record text that is no string, or a top level that is no object, is an error and not an
    // empty snapshot.
    EXPECT_THROW(snapshotFromText(R"({"tasks":{"a":1}})"), TypeError);
    EXPECT_THROW(snapshotFromText("[]"), TypeError);
}

TEST(SpaceSnapshotTest, DiffFindsNewChangedAndDeletedRecords)
{
    SpaceSnapshot stored, current;
    // "a" is equal on both sides and gives nothing, "b" has another text, "c" is only stored and
    // "d" only current. With the node "n" that makes three upserts and one delete, hence the count
    // of 4.
    stored[Collection::boards] = {{"a", "1"}, {"b", "2"}, {"c", "3"}};
    current[Collection::boards] = {{"a", "1"}, {"b", "2*"}, {"d", "4"}};
    current[Collection::nodes] = {{"n", "5"}};
    const SpaceChanges changes = diffSnapshots(current, stored);
    using Upserts = std::vector<std::pair<QByteArray, QByteArray>>;
    EXPECT_EQ(changes.upserts[indexOf(Collection::boards)], (Upserts {{"b", "2*"}, {"d", "4"}}));
    EXPECT_EQ(changes.deletes[indexOf(Collection::boards)], std::vector<QByteArray> {"c"});
    EXPECT_EQ(changes.upserts[indexOf(Collection::nodes)], (Upserts {{"n", "5"}}));
    EXPECT_EQ(changes.count(), 4u);
    EXPECT_TRUE(diffSnapshots(current, current).isEmpty());
}

TEST_F(SnapshotTest, TheStoreKeepsSnapshotVersionAndTimeUnderTheLocalId)
{
    SyncSnapshotStore store(*m_stores);
    // A space that was never stored reads as an empty snapshot and version 0, without an error.
    EXPECT_EQ(store.loadSnapshot("team").size(), 0u);
    EXPECT_EQ(store.readSyncVersion("team"), 0);
    SpaceSnapshot snapshot;
    snapshot[Collection::boards].emplace("b1", "{}");
    store.update("team", [](SnapshotEdit &edit) { edit.set(Collection::boards, "b1", "{}"); });
    store.writeSyncVersion("team", 42);
    store.writeSyncTime("team", m_clock.now());
    // A second store reads what the first wrote.
    SyncSnapshotStore again(*m_stores);
    EXPECT_EQ(again.loadSnapshot("team"), snapshot);
    EXPECT_EQ(again.readSyncVersion("team"), 42);
    EXPECT_EQ(again.readSyncTime("team"), m_clock.now());
    // The snapshot has a box of its own, apart from "ui_state".
    EXPECT_TRUE(m_stores->uiStateGet("sync.snapshot.team").isNull());
    // The test opens no box itself: the store did so when it was first used for this space.
    EXPECT_TRUE(m_engine.isBoxOpen(SyncSnapshotStore::snapshotBoxName("team").toStdString()));
    // An unreadable snapshot of the older form counts as none: everything is sent again.
    m_stores->uiStatePut("sync.snapshot.broken", store::Value("{not json"));
    EXPECT_EQ(again.loadSnapshot("broken").size(), 0u);
}

} // namespace
} // namespace tav::sync
