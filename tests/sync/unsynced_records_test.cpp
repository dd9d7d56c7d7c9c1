// Records too large to sync: they are never pushed, the log says so once, and the person who has
// them is told once which they are and that the co-workers do not see them.

#include "fake_transport.h"
#include "log_capture.h"
#include "sync_fixture.h"

#include "services/sync/client/sync_requests.h"
#include "services/sync/exchange/unsynced_notice.h"
#include "services/sync/sync_controller.h"

namespace tav::sync {
namespace {

using testing::FakeTransport;
using testing::member;
using testing::waitUntil;

// Built through Json rather than by joining strings, so any label is escaped correctly.
QByteArray nodeText(const QString &label)
{
    Json json = Json::object();
    json["id"] = "n";
    json["label"] = label.toStdString();
    return QByteArray::fromStdString(json.dump());
}

// Sizes are counted in units of 1,048,576 bytes with one decimal: 5,452,595 gives 5.2 and
// 4,300,000 gives 4.1. The size is told only when there is a single record. Up to three records
// are listed, and beyond that the rest become a number, as in "and 2 more". Runs of spaces and
// line breaks in a name shrink to one space. A record whose text has no name or cannot be parsed
// is still reported, by its kind alone. No records give an empty text.
TEST(UnsyncedNoticeTest, NamesTheRecordsAndSaysOthersDoNotSeeThem)
{
    // Longer than the notice allows: the first 40 characters are kept, followed by an ellipsis.
    const QString longName(60, u'x');
    const struct
    {
        const char *name;
        QList<UnsyncedRecord> records;
        QString text;
    } cases[] = {
        {"none", {}, {}},
        {"a task", {{Collection::tasks, R"({"id":"t","title":"Plan  the\nlaunch"})", 5'452'595}},
            "Task \"Plan the launch\" is too large to sync (5.2 MB). It stays on this computer: "
            "your co-workers do not see it."},
        {"a node without text", {{Collection::nodes, R"({"id":"n","label":""})", 4'194'304}},
            "A node is too large to sync (4.0 MB). It stays on this computer: your co-workers "
            "do not see it."},
        {"an unreadable text", {{Collection::boards, "{", 4'300'000}},
            "A board is too large to sync (4.1 MB). It stays on this computer: your co-workers "
            "do not see it."},
        {"a long name is cut", {{Collection::nodes, nodeText(longName), 4'300'000}},
            "Node \"" + QString(40, u'x') + QChar(0x2026)
                + "\" is too large to sync (4.1 MB). It stays on this computer: your co-workers "
                  "do not see it."},
        // Markup is only text here (the notice is drawn as plain text).
        {"two",
            {{Collection::events, R"({"id":"e","title":"<b>x</b>"})", 5'000'000},
                {Collection::nodes, R"({"id":"n"})", 5'000'000}},
            "Event \"<b>x</b>\" and a node are too large to sync. They stay on this computer: "
            "your co-workers do not see them."},
        {"five",
            {{Collection::tasks, R"({"title":"A"})", 5'000'000},
                {Collection::brainstorms, R"({"name":"B"})", 5'000'000},
                {Collection::folders, R"({"name":"C"})", 5'000'000},
                {Collection::labels, R"({"name":"D"})", 5'000'000},
                {Collection::categories, R"({"name":"E"})", 5'000'000}},
            "Task \"A\", brainstorm \"B\", folder \"C\" and 2 more are too large to sync. They "
            "stay on this computer: your co-workers do not see them."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(unsyncedRecordsNotice(c.records), c.text) << c.name;
}

// Runs a real SyncController against a scripted server and records what the tests ask about: the
// passes finished, the notices shown, the log lines and the requests sent.
class UnsyncedRecordsTest : public testing::SyncFixture
{
protected:
    void SetUp() override
    {
        SyncFixture::SetUp();
        clearCategories();
        putTeamSpace("team", QString("r1"), {member("u1", "ann@example.com", "owner")});
        // Plays the server. The space list names the same space id and member as the local team
        // space set up above. Each push raises the version by one, and the other requests it
        // answers report the current version with no changes, so nothing in the replies alters the
        // local records.
        m_net->route = [this](const HttpRequest &request) -> std::optional<HttpResponse> {
            const QString path = request.url.path();
            if (path.endsWith("/spaces"))
                return FakeTransport::json(200,
                    R"({"spaces":[{"id":"r1","members":[{"userId":"u1","name":"Ann",
                        "email":"ann@example.com","role":"owner"}]}]})");
            if (path.endsWith("/watch"))
                return std::nullopt;
            if (path.endsWith("/push"))
                ++m_version;
            return FakeTransport::json(
                200, R"({"version":)" + QByteArray::number(m_version) + R"(,"changes":{}})");
        };
        // The transport is put in place before a test signs in, so that the first request already
        // goes to the fake.
        m_sync = std::make_unique<SyncController>(*m_stores);
        m_sync->setTransportFactory(testing::factoryOf(m_net));
        m_sync->setTimings({600'000, 120, 50, 40'000});
        QObject::connect(m_sync.get(), &SyncController::passFinished,
            [this](const SyncController::PassReport &) { ++m_passes; });
        QObject::connect(&m_sync->unsyncedNotice(), &NotifierBase::changed, [this] {
            // The notice also signals a change when it has no text; only actual texts are
            // collected, so the length of the list is the number of times something was told.
            if (const std::optional<QString> text = m_sync->unsyncedNotice().value())
                m_notices.append(*text);
        });
    }
    void TearDown() override
    {
        // The controller was built on the fixture's stores, so it goes before the base class takes
        // those down.
        m_sync.reset();
        SyncFixture::TearDown();
    }
    void passAndWait()
    {
        // The count is taken before the pass is started, so a pass that finishes at once is not
        // missed.
        const int before = m_passes;
        m_sync->syncNow();
        ASSERT_TRUE(waitUntil([&] { return m_passes > before; }));
    }
    int pushedNodes(const QString &id) const
    {
        int n = 0;
        // Searches the raw body for the id, so it counts requests rather than records. The ids in
        // a test must not be contained in one another or in other text that is pushed.
        for (const HttpRequest &r : m_net->requests)
            if (r.url.path().endsWith("/push") && r.body.contains(id.toUtf8()))
                ++n;
        return n;
    }

    testing::LogCapture m_log;
    std::shared_ptr<FakeTransport> m_net = std::make_shared<FakeTransport>();
    std::unique_ptr<SyncController> m_sync;
    qint64 m_version = 0;
    int m_passes = 0;
    QStringList m_notices;
};

TEST_F(UnsyncedRecordsTest, ARecordTooLargeIsToldOnceAndStaysInTheLog)
{
    putBrainstorm("m1");
    model::BrainstormNode huge = putNode("huge-node", "m1", "Sketch");
    // The description alone is as long as a whole push may be, and the other fields take the
    // record just past that, which still rounds to the 4.0 MB expected below. The large text is
    // stored before signing in, so no pass can send the small first version of this node.
    huge.description = QString(int(kMaxPushBytes), u'a');
    m_stores->nodeRepository().put(huge);
    putNode("small-node", "m1", "Small");

    m_sync->signInSync("ann@example.com", "Ann", "tok");
    ASSERT_TRUE(waitUntil([&] { return m_passes == 1; }));
    // The rest goes out; the large one never does.
    EXPECT_EQ(pushedNodes("small-node"), 1);
    // The first pass must finish although one record cannot be sent, and must still deliver the
    // small node.
    EXPECT_EQ(pushedNodes("huge-node"), 0);
    ASSERT_EQ(m_notices.size(), 1);
    EXPECT_EQ(m_notices[0],
        QStringLiteral("Node \"Sketch\" is too large to sync (4.0 MB). It stays on this "
                       "computer: your co-workers do not see it."));

    // Later passes say nothing more on screen or in the log, and still send nothing of it.
    passAndWait();
    passAndWait();
    EXPECT_EQ(pushedNodes("huge-node"), 0);
    EXPECT_EQ(m_notices.size(), 1);
    // The capture covers all three passes, so a single line naming the node means that the later
    // ones did not repeat the warning.
    const QStringList warned = m_log.entries().filter(QStringLiteral("huge-node"));
    ASSERT_EQ(warned.size(), 1);
    // The warning names the collection and the id, which is enough to find the record.
    EXPECT_TRUE(warned[0].startsWith(QStringLiteral("WARN  nodes huge-node ist mit")))
        << warned[0].toStdString();
}

} // namespace
} // namespace tav::sync
