// How the stored snapshot of a space is kept: one entry per record in a box of the space's own,
// written entry by entry, and taken over from the single text that profiles stored before, so
// that a conversion stopped at any point leaves the old or the new form whole.

#include "sync_fixture.h"

#include "services/sync/exchange/space_snapshot.h"
#include "services/sync/exchange/sync_snapshot_store.h"
#include "store/box.h"
#include "store/file_tasks.h"

#include <QFile>

#include <stdexcept>

namespace tav::sync {
namespace {

// File work as it happens until the program stops: the first `appends` writes reach the files,
// none after them does.
class StopAfterAppends final : public store::FileTaskRunner
{
public:
    explicit StopAfterAppends(int appends)
        : m_left(appends)
    { }
    void run(
        Kind kind, const std::string &, std::function<void()> work, store::Completion done) override
    {
        if (kind == Kind::Append && m_left-- <= 0) {
            ++refused;
            return done(std::make_exception_ptr(std::runtime_error("stopped")));
        }
        try {
            work();
        } catch (...) {
            return done(std::current_exception());
        }
        done(nullptr);
    }
    int refused = 0;

private:
    int m_left;
};

class SnapshotStoreTest : public testing::SyncFixture
{
protected:
    std::shared_ptr<store::Box> snapshotBox(const QString &spaceId = QStringLiteral("team"))
    {
        return m_engine.openBox(
            SyncSnapshotStore::snapshotBoxName(spaceId).toStdString(), store::ValueType::any());
    }
    // What a store made now reads (the box read from its file when it was closed).
    SpaceSnapshot readBack(const QString &spaceId = QStringLiteral("team"))
    {
        SyncSnapshotStore store(*m_stores);
        return store.loadSnapshot(spaceId);
    }
    static void setAll(SyncSnapshotStore &store, const SpaceSnapshot &snapshot)
    {
        store.update("team", [&](SnapshotEdit &edit) {
            for (Collection c : kCollections)
                for (const auto &[id, text] : snapshot[c])
                    edit.set(c, id, text);
        });
    }
    static QByteArray nodeText(int i, const char *label = "Idea")
    {
        return QByteArray(R"({"id":"n)") + QByteArray::number(i) + R"(","label":")" + label
            + QByteArray::number(i) + R"(","x":120.5,"y":-40})";
    }
};

TEST_F(SnapshotStoreTest, AnEditWritesOnlyTheEntriesItChanges)
{
    SyncSnapshotStore store(*m_stores);
    SpaceSnapshot expected;
    for (int i = 0; i < 500; ++i)
        expected[Collection::nodes].emplace("n" + QByteArray::number(i), nodeText(i));
    expected[Collection::boards].emplace("b1", R"({"id":"b1"})");
    setAll(store, expected);
    const auto box = snapshotBox();
    const uint64_t whole = box->fileLength();

    // One record changed, one deleted, one in doubt: a few frames, not the space again.
    store.update("team", [&](SnapshotEdit &edit) {
        edit.set(Collection::nodes, "n7", nodeText(7, "Moved"));
        edit.erase(Collection::nodes, "n8");
        edit.set(Collection::boards, "b1", inDoubtText());
    });
    expected[Collection::nodes]["n7"] = nodeText(7, "Moved");
    expected[Collection::nodes].erase("n8");
    expected[Collection::boards]["b1"] = inDoubtText();
    EXPECT_LT(box->fileLength() - whole, 200u);
    EXPECT_EQ(store.loadSnapshot("team"), expected);

    // Setting what is there, or erasing what is not, writes nothing.
    const uint64_t before = box->fileLength();
    store.update("team", [&](SnapshotEdit &edit) {
        edit.set(Collection::nodes, "n9", nodeText(9));
        edit.erase(Collection::nodes, "n8");
        edit.set(Collection::boards, "b1", inDoubtText());
    });
    EXPECT_EQ(box->fileLength(), before);

    // A change that fails half-way keeps what it did before the failure.
    EXPECT_THROW(store.update("team",
                     [&](SnapshotEdit &edit) {
                         edit.set(Collection::nodes, "n10", nodeText(10, "Kept"));
                         throw std::runtime_error("the reply broke off");
                     }),
        std::runtime_error);
    expected[Collection::nodes]["n10"] = nodeText(10, "Kept");

    box->close();
    EXPECT_EQ(readBack(), expected);
}

TEST_F(SnapshotStoreTest, EveryIdAndTextReadsBackAsWritten)
{
    const QByteArray longest(255, 'a'); // a box key holds no more than the id itself
    const QByteArray longestToo = QByteArray(254, 'a') + "b";
    struct Case
    {
        Collection collection;
        QByteArray id;
        QByteArray text;
    };
    const Case cases[] = {
        {Collection::boards, "x", R"({"id":"x"})"},
        // The same id in another collection is another entry.
        {Collection::tasks, "x", R"({"id":"x","title":"T"})"},
        {Collection::nodes, QByteArray(254, 'n'), "{}"},
        {Collection::nodes, longest, R"({"label":"long"})"},
        {Collection::nodes, longestToo, R"({"label":"long too"})"},
        {Collection::events, "Äpfel-\"1\"", R"({"title":"Äpfel"})"},
        {Collection::labels, "in-doubt", inDoubtText()},
        {Collection::categories, "#5abc", R"({"id":"#5abc"})"},
    };
    SpaceSnapshot expected;
    {
        SyncSnapshotStore store(*m_stores);
        store.update("team", [&](SnapshotEdit &edit) {
            for (const Case &c : cases) {
                edit.set(c.collection, c.id, c.text);
                expected[c.collection][c.id] = c.text;
            }
        });
    }
    snapshotBox()->close();
    const SpaceSnapshot read = readBack();
    EXPECT_EQ(read, expected);
    EXPECT_TRUE(isInDoubt(read[Collection::labels].at("in-doubt")));
    // Deleting a long one deletes that one only.
    {
        SyncSnapshotStore store(*m_stores);
        store.update("team", [&](SnapshotEdit &edit) { edit.erase(Collection::nodes, longest); });
    }
    expected[Collection::nodes].erase(longest);
    snapshotBox()->close();
    EXPECT_EQ(readBack(), expected);
}

TEST(SnapshotBoxNameTest, EverySpaceHasABoxOfItsOwn)
{
    const QString uuid = QStringLiteral("3f2a9c1e-7b4d-4e0a-9f61-0c2d5e8a7b13");
    EXPECT_EQ(SyncSnapshotStore::snapshotBoxName("team"), "sync_snapshot_team");
    EXPECT_EQ(SyncSnapshotStore::snapshotBoxName(uuid), "sync_snapshot_" + uuid);
    // Ids that would make another file name, or the same one as another id (box names are
    // lower-cased), go by a digest.
    const QString odd[]
        = {"Team", "TEAM", "a/b", "../x", "x y", QString(101, QLatin1Char('a')), "ü", ""};
    QSet<QString> names {SyncSnapshotStore::snapshotBoxName("team")};
    for (const QString &id : odd) {
        const QString name = SyncSnapshotStore::snapshotBoxName(id);
        EXPECT_TRUE(name.startsWith("sync_snapshot__")) << id.toStdString();
        EXPECT_EQ(name, name.toLower()) << id.toStdString();
        EXPECT_FALSE(name.contains('/')) << id.toStdString();
        EXPECT_LT(name.size(), 100) << id.toStdString();
        names.insert(name);
    }
    EXPECT_EQ(names.size(), qsizetype(std::size(odd)) + 1);
}

TEST_F(SnapshotStoreTest, ASnapshotOfTheOlderFormIsTakenOverAndItsKeyRemoved)
{
    SpaceSnapshot original;
    original[Collection::boards].emplace("b1", R"({"id":"b1","name":"B"})");
    original[Collection::nodes].emplace("n1", nodeText(1));
    original[Collection::tasks].emplace("t1", inDoubtText());
    const QString legacyKey = SyncSnapshotStore::legacySnapshotKey("team");
    EXPECT_EQ(legacyKey, "sync.snapshot.team");
    const QByteArray legacyText = snapshotToText(original);
    const auto putLegacy = [&] { m_stores->uiStatePut(legacyKey, store::Value(view(legacyText))); };

    // The box holds an older state already (written by this version, then the older version of
    // the application stored the text again): the text is the newer one and replaces it.
    {
        SyncSnapshotStore store(*m_stores);
        store.update("team", [](SnapshotEdit &edit) {
            edit.set(Collection::boards, "stale", "{}");
            edit.set(Collection::nodes, "n1", "{}");
        });
    }
    auto box = snapshotBox();
    const uint64_t before = box->fileLength();
    putLegacy();
    {
        SyncSnapshotStore store(*m_stores);
        EXPECT_EQ(store.loadSnapshot("team"), original);
    }
    EXPECT_TRUE(m_stores->uiStateGet(legacyKey).isNull());
    const QString path = QString::fromStdString(box->path());
    box->close();
    box.reset();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray converted = file.readAll();
    file.close();
    ASSERT_GT(uint64_t(converted.size()), before);
    EXPECT_EQ(readBack(), original);
    snapshotBox()->close();

    // Stopped after any byte of the conversion's writes to the box, or after all of them, the
    // old key is still there (it goes last): the next start converts again and gets the same
    // snapshot. Stopped after the key was removed, the box alone is whole.
    for (qsizetype cut = qsizetype(before); cut <= converted.size(); ++cut) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(converted.left(cut));
        file.close();
        putLegacy();
        EXPECT_EQ(readBack(), original) << "cut at byte " << cut;
        EXPECT_TRUE(m_stores->uiStateGet(legacyKey).isNull()) << "cut at byte " << cut;
        snapshotBox()->close();
        // And what was converted is whole in the box.
        EXPECT_EQ(readBack(), original) << "cut at byte " << cut;
        snapshotBox()->close();
    }
}

TEST_F(SnapshotStoreTest, AConversionStoppedAfterAnyWriteLeavesTheOldOrTheNewFormWhole)
{
    SpaceSnapshot original;
    original[Collection::boards].emplace("b1", R"({"id":"b1","name":"B"})");
    original[Collection::nodes].emplace("n1", nodeText(1));
    original[Collection::events].emplace("e1", inDoubtText());
    const QString legacyKey = SyncSnapshotStore::legacySnapshotKey("team");
    const QByteArray legacyText = snapshotToText(original);
    const auto reopen = [&](const QString &profile, std::shared_ptr<store::FileTaskRunner> runner) {
        try {
            m_profiles->close();
        } catch (const std::exception &) {
            // Closing after refused writes may report them again.
        }
        m_engine.setFileTaskRunner(std::move(runner));
        m_profiles->open(profile);
    };
    bool completed = false;
    for (int appends = 0; appends < 8 && !completed; ++appends) {
        SCOPED_TRACE("stopped after " + std::to_string(appends) + " writes");
        const QString profile = QString::number(2000 + appends);
        // The box holds an older state, "ui_state" the text stored again by an older version.
        reopen(profile, std::make_shared<store::ImmediateTaskRunner>());
        {
            SyncSnapshotStore store(*m_stores);
            store.update("team", [](SnapshotEdit &edit) {
                edit.set(Collection::boards, "stale", "{}");
                edit.set(Collection::nodes, "n1", "{}");
            });
        }
        m_stores->uiStatePut(legacyKey, store::Value(view(legacyText)));

        const auto stopping = std::make_shared<StopAfterAppends>(appends);
        reopen(profile, stopping);
        try {
            SyncSnapshotStore store(*m_stores);
            store.loadSnapshot("team");
        } catch (const std::exception &) {
            // Stopped.
        }
        completed = stopping->refused == 0;

        // Started again.
        reopen(profile, std::make_shared<store::ImmediateTaskRunner>());
        SyncSnapshotStore store(*m_stores);
        EXPECT_EQ(store.loadSnapshot("team"), original);
        EXPECT_TRUE(m_stores->uiStateGet(legacyKey).isNull());
    }
    EXPECT_TRUE(completed);
}

// Snapshots stored before took the profile's categories as known to a space when it was
// joined, though they were never sent: read once, the profile's categories leave them (so they go
// out with the next pass), in either stored form; an entry in doubt or of a category deleted
// here stays as it was, and a snapshot of the present form keeps every entry.
TEST_F(SnapshotStoreTest, TheProfilesCategoriesInASnapshotStoredBeforeGoOutOnce)
{
    clearCategories();
    putCategory("c-mine");
    putCategory("c-doubt");
    SpaceSnapshot before;
    before[Collection::boards].emplace("b1", R"({"id":"b1","name":"B"})");
    before[Collection::categories].emplace("c-mine", R"({"id":"c-mine"})");
    before[Collection::categories].emplace("c-doubt", inDoubtText());
    before[Collection::categories].emplace("c-gone", R"({"id":"c-gone"})"); // a delete to send
    SpaceSnapshot after = before;
    after[Collection::categories].erase("c-mine");

    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "one text" : "entries of the first form");
        const QString space = legacy ? QStringLiteral("team-a") : QStringLiteral("team-b");
        if (legacy) {
            m_stores->uiStatePut(SyncSnapshotStore::legacySnapshotKey(space),
                store::Value(view(snapshotToText(before))));
        } else {
            {
                SyncSnapshotStore store(*m_stores);
                store.update(space, [&](SnapshotEdit &edit) {
                    for (Collection c : kCollections)
                        for (const auto &[id, text] : before[c])
                            edit.set(c, id, text);
                });
            }
            snapshotBox(space)->put(uint32_t(0), store::Value(int64_t(1)));
            snapshotBox(space)->close();
        }
        EXPECT_EQ(readBack(space), after);
        snapshotBox(space)->close();
        EXPECT_EQ(readBack(space), after);

        // Recorded again as exchanged: it stays from now on.
        {
            SyncSnapshotStore store(*m_stores);
            store.update(space,
                [](SnapshotEdit &edit) { edit.set(Collection::categories, "c-mine", "{}"); });
        }
        snapshotBox(space)->close();
        SpaceSnapshot recorded = after;
        recorded[Collection::categories].emplace("c-mine", "{}");
        EXPECT_EQ(readBack(space), recorded);
        snapshotBox(space)->close();
    }
}

TEST_F(SnapshotStoreTest, AFirstWriteCutShortCountsAsNoSnapshot)
{
    {
        SyncSnapshotStore store(*m_stores);
        store.update("team", [](SnapshotEdit &edit) {
            for (int i = 0; i < 3; ++i)
                edit.set(Collection::nodes, "n" + QByteArray::number(i), nodeText(i));
        });
    }
    auto box = snapshotBox();
    const QString path = QString::fromStdString(box->path());
    const uint64_t length = box->fileLength();
    box->close();
    // The last frame (the mark) is cut: the records before it are there, but not as a whole.
    ASSERT_TRUE(QFile::resize(path, qint64(length) - 1));
    SyncSnapshotStore store(*m_stores);
    EXPECT_EQ(store.loadSnapshot("team").size(), 0u);
    // What the cut write left is not taken up by a later one.
    store.update("team", [](SnapshotEdit &edit) { edit.set(Collection::nodes, "z", "{}"); });
    snapshotBox()->close();
    SpaceSnapshot expected;
    expected[Collection::nodes].emplace("z", "{}");
    EXPECT_EQ(readBack(), expected);
}

} // namespace
} // namespace tav::sync
