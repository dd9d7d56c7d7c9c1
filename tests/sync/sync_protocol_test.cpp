// Reading the server's replies (pull, push, watch and the space list), the push bodies and their
// batches, paths, and the limits every reply is checked against before it is parsed.

#include "base/errors.h"
#include "services/sync/client/reply_limits.h"
#include "services/sync/client/server_space_list.h"
#include "services/sync/client/sync_requests.h"
#include "services/sync/client/sync_result.h"

#include <gtest/gtest.h>

#include <functional>

namespace tav::sync {
namespace {

// Boils each group down to its wire name and item count, such as "tasks:1", so one list comparison
// covers which collections came, in what order and how many items each had. The contents of the
// items are not compared.
QStringList namesOf(const std::vector<std::pair<Collection, std::vector<Json>>> &groups)
{
    QStringList out;
    for (const auto &[collection, items] : groups)
        out << QStringLiteral("%1:%2").arg(wireName(collection)).arg(items.size());
    return out;
}

// A version with a fraction is cut, not rounded: 3.9 reads as 3. A missing "changes" and a null
// one both mean that nothing changed. An empty array still makes a group, which is why
// "nodes.deletes":[] is expected as "nodes:0" while the names around it leave no trace.
TEST(SyncResultTest, ReadsVersionAndTheTwoKindsOfChanges)
{
    struct Case
    {
        const char *reply;
        qint64 version;
        QStringList upserts;
        QStringList deletes;
    };
    const Case cases[] = {
        {R"({"version":3})", 3, {}, {}},
        {R"({"version":3.9,"changes":null})", 3, {}, {}},
        {R"({"version":5,"changes":{"tasks.upserts":[{"id":"a"}],"boards.deletes":["b","c"]}})", 5,
            {"tasks:1"}, {"boards:2"}},
        // Names of other shapes, other suffixes and unknown collections are ignored.
        {R"({"version":1,"changes":{"tasks":[1],"tasks.upserts.x":[1],"tasks.removed":["a"],
            "gadgets.upserts":[{"id":"g"}],"nodes.deletes":[]}})",
            1, {}, {"nodes:0"}},
        {R"({"version":2,"space":{"id":"s"},"changes":{"labels.upserts":[{},{}]}})", 2,
            {"labels:2"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        const SyncResult result = readSyncResult(parseJson(c.reply));
        EXPECT_EQ(result.version, c.version);
        EXPECT_EQ(namesOf(result.upserts), c.upserts);
        EXPECT_EQ(namesOf(result.deletes), c.deletes);
    }
}

// The version must be present, a number, not negative and within range; 1e300 is a valid JSON
// number but does not fit a qint64. "changes" may be null but not an array, and each group must be
// an array. One bad part refuses the whole reply with TypeError.
TEST(SyncResultTest, RefusesRepliesOfAnotherShape)
{
    const char *replies[] = {
        "{}",
        R"({"version":"3"})",
        R"({"version":-1})",
        R"({"version":1e300})",
        R"({"version":1,"changes":[]})",
        R"({"version":1,"changes":{"tasks.upserts":{"id":"a"}}})",
        R"({"version":1,"changes":{"tasks.deletes":"a"}})",
        "[]",
    };
    for (const char *reply : replies) {
        SCOPED_TRACE(reply);
        EXPECT_THROW(readSyncResult(parseJson(reply)), TypeError);
    }
}

TEST(ServerSpaceListTest, ReadsSpacesAndMembers)
{
    // The second member has only a user id and the second space no member list, so these two
    // entries show the defaults: empty name and email, the role "editor", no avatar, and an empty
    // list of members. The space's own "name" is not looked at.
    const QList<ServerSpace> spaces = readServerSpaces(parseJson(R"({"spaces":[
        {"id":"s1","name":"ignored","members":[
            {"userId":"u1","name":"Ann","email":"ann@example.com","role":"owner","avatar":"h"},
            {"userId":"u2"}]},
        {"id":"s2"}]})"));
    ASSERT_EQ(spaces.size(), 2);
    EXPECT_EQ(spaces[0].id, "s1");
    ASSERT_EQ(spaces[0].members.size(), 2);
    EXPECT_EQ(spaces[0].members[0],
        (model::SpaceMember {"u1", "Ann", "ann@example.com", "owner", false, QString("h")}));
    EXPECT_EQ(
        spaces[0].members[1], (model::SpaceMember {"u2", "", "", "editor", false, std::nullopt}));
    EXPECT_TRUE(spaces[1].members.isEmpty());
    EXPECT_TRUE(readServerSpaces(parseJson(R"({"spaces":[]})")).isEmpty());
}

// An empty "spaces" array is a valid answer, as the test above ends by showing, so a damaged reply
// has to throw to be told apart from it. A single bad entry is enough to refuse the whole list: a
// space needs an id that is a non-empty string. A missing "members" is fine, but one that is no
// array, or holds something other than objects, is not.
TEST(ServerSpaceListTest, AReplyWithoutAUsableListIsAFailureNotAnEmptyList)
{
    const char *replies[] = {
        "{}",
        R"({"spaces":null})",
        R"({"spaces":{}})",
        R"({"spaces":[{"name":"no id"}]})",
        R"({"spaces":[{"id":""}]})",
        R"({"spaces":[{"id":7}]})",
        R"({"spaces":["s1"]})",
        R"({"spaces":[{"id":"s1","members":"all"}]})",
        R"({"spaces":[{"id":"s1","members":["u1"]}]})",
    };
    for (const char *reply : replies) {
        SCOPED_TRACE(reply);
        EXPECT_THROW(readServerSpaces(parseJson(reply)), TypeError);
    }
}

TEST(ServerSpaceListTest, MembersMatchByCountIdsAndRolesOnly)
{
    const QList<model::SpaceMember> local = {{"u1", "Ann", "a@x", "owner", false, std::nullopt},
        {"u2", "Bob", "b@x", "editor", false, std::nullopt}};
    // Each copy differs from the local list in one respect: name and avatar, role, or order. Only
    // the first still counts as the same. The swapped list holds equal members and fails all the
    // same, so both lists must be in the same order to match.
    QList<model::SpaceMember> renamed = local;
    renamed[1].name = "Robert";
    renamed[1].avatar = "pic";
    QList<model::SpaceMember> demoted = local;
    demoted[1].role = "viewer";
    QList<model::SpaceMember> swapped = {local[1], local[0]};
    EXPECT_TRUE(sameMembersAndRoles(local, renamed));
    EXPECT_FALSE(sameMembersAndRoles(local, demoted));
    EXPECT_FALSE(sameMembersAndRoles(local, swapped));
    EXPECT_FALSE(sameMembersAndRoles(local, local.mid(0, 1)));
}

TEST(SyncRequestsTest, ServerIdsArePercentEncodedInPaths)
{
    EXPECT_EQ(spacePath("abc-123", "pull"), "/spaces/abc-123/pull");
    // Each reserved character in the id becomes an escape, so a slash, question mark or hash in it
    // cannot end the path segment or start a query or fragment.
    EXPECT_EQ(spacePath("a/b?c#d e", "push"), "/spaces/a%2Fb%3Fc%23d%20e/push");
    const SyncHttpClient client("https://sync.example.com/sync", std::nullopt);
    const QUrl url = client.buildRequestUri(spacePath("../x", "watch"));
    // The path is read fully encoded because the default form of QUrl::path() decodes escapes and
    // would hide whether %2F had survived. With the slash escaped, "../x" stays one segment and
    // does not climb out of /sync/spaces.
    EXPECT_EQ(url.path(QUrl::FullyEncoded), "/sync/spaces/..%2Fx/watch");
}

TEST(SyncRequestsTest, PushBodyHoldsOnlyCollectionsWithEntries)
{
    SpaceChanges changes;
    // An upsert is a pair of the id and the record's JSON text. The body carries the record itself
    // and not the pair, and 1.0 must come out as 1.0 rather than 1. Collections without entries do
    // not appear at all.
    changes.upserts[indexOf(Collection::tasks)].emplace_back("t1", R"({"id":"t1","n":1.0})");
    changes.deletes[indexOf(Collection::boards)].push_back("b1");
    EXPECT_EQ(dumpJson(pushBody(9, changes)),
        R"({"since":9,"upserts":{"tasks":[{"id":"t1","n":1.0}]},"deletes":{"boards":["b1"]}})");
}

// Both limits are made to bite: the nodes reach the size limit long before the count limit, and
// the short delete ids do the opposite. The one board of 5 MiB is over the limit by itself, so no
// way of cutting can fit it in.
TEST(SyncRequestsTest, PushesAreCutBySizeAndCount)
{
    SpaceChanges changes;
    const QByteArray big(300'000, 'x');
    for (int i = 0; i < 30; ++i)
        changes.upserts[indexOf(Collection::nodes)].emplace_back(QByteArray::number(i),
            R"({"id":")" + QByteArray::number(i) + R"(","l":")" + big + "\"}");
    for (int i = 0; i < 4'500; ++i)
        changes.deletes[indexOf(Collection::tasks)].push_back("task-" + QByteArray::number(i));
    changes.upserts[indexOf(Collection::boards)].emplace_back("huge", QByteArray(5 << 20, 'y'));

    const PushPlan plan = planPushes(changes);
    ASSERT_EQ(plan.tooLarge.size(), 1u);
    // The oversized record is reported by its id and kept out of the batches, so it does not hold
    // up the rest.
    EXPECT_EQ(std::get<1>(plan.tooLarge[0]), "huge");
    size_t records = 0;
    for (const SpaceChanges &batch : plan.batches) {
        EXPECT_LE(batch.count(), 2'000u);
        // The limit applies to the whole body as sent, with its wrapper and the "since" number,
        // not just to the sum of the records.
        EXPECT_LE(dumpJson(pushBody(123456789, batch)).size(), size_t(4) << 20);
        records += batch.count();
    }
    // Everything except the oversized board must turn up in the batches: 30 nodes and 4,500
    // deletes.
    EXPECT_EQ(records, 30u + 4'500u);
    // 30 records of 300 kB: 13 fit into 4 MiB; then the deletes by count.
    ASSERT_GE(plan.batches.size(), 5u);
    // 13 records take about 3.90 million bytes and a 14th would make 4.20 million, over the
    // 4,194,304 allowed. The nodes thus need three batches (13, 13, 4). Even if the third is
    // filled up with 1,996 deletes, 2,504 remain, which need two more; hence at least five in all.
    EXPECT_EQ(plan.batches[0].count(), 13u);
    // Nothing to push: no batch at all.
    EXPECT_TRUE(planPushes(SpaceChanges {}).batches.empty());
}

TEST(ReplyLimitsTest, RefusesTextsBeyondTheLimits)
{
    // In order, as the cases below bear out: levels of nesting, keys in one object, elements in
    // one array, values in the whole text, and the length of a string. The accepted text reaches
    // exactly 3 elements and a string of exactly 10, so a limit itself is still allowed.
    const JsonLimits limits {4, 3, 5, 40, 10};
    EXPECT_NO_THROW(checkJsonLimits(R"({"a":[1,2,3],"b":{"c":"0123456789"}})", limits));
    struct Case
    {
        std::string text;
        const char *what;
    };
    // Each text breaks one rule, mostly by a single step: five levels where four are allowed, or
    // eleven characters where ten are. Object keys are held to the string limit as well. Anything
    // after the end of the document is a syntax error.
    const Case cases[] = {
        {"[[[[[1]]]]]", "levels of nesting"},
        {R"({"a":1,"b":2,"c":3,"d":4})", "keys in one object"},
        {"[1,2,3,4,5,6]", "elements in one array"},
        {R"(["01234567890"])", "a string of more than"},
        {R"({"01234567890":1})", "a string of more than"},
        {"[1,2,3,4,5],[1]", "syntax error"},
        {"{\"a\":", "syntax error"},
    };
    // The check alone, and the check made while the document is read, refuse alike.
    const std::function<void(const std::string &, const JsonLimits &)> readers[] = {
        [](const std::string &text, const JsonLimits &l) { checkJsonLimits(text, l); },
        [](const std::string &text, const JsonLimits &l) { parseJsonWithinLimits(text, l); },
    };
    for (const auto &read : readers) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.text);
            try {
                read(c.text, limits);
                ADD_FAILURE() << "accepted";
            } catch (const FormatError &e) {
                // The message must name the rule that was broken; otherwise a text refused for the
                // wrong reason would pass unnoticed.
                EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
            }
        }
        // Many small values add up.
        std::string many = "[";
        for (int i = 0; i < 60; ++i)
            many += i ? ",[]" : "[]";
        many += "]";
        // The array limit is raised to 100 here, so the 60 empty arrays pass it and only the limit
        // of 40 values in all can refuse them.
        EXPECT_THROW(read(many, {4, 3, 100, 40, 10}), FormatError);
        // A number beyond a double is bad input like any other.
        EXPECT_THROW(read("[1e400]", kReplyLimits), FormatError);
    }
    // Within the limits the document is the one the plain parser reads, keys in their order.
    for (const char *text : {R"({"b":[1,2.5,-3,"x"],"a":{"c":"0123456789","d":null}})", "[]",
             R"({"a":true,"a":false})", R"("caf\u00e9")"}) {
        SCOPED_TRACE(text);
        const Json read = parseJsonWithinLimits(text, limits);
        // The dumped texts are compared, so a different order of keys would show. The text with
        // "a" twice checks that a repeated key is resolved just as the plain parser does it.
        EXPECT_EQ(dumpJson(read), dumpJson(parseJson(text)));
    }
}

} // namespace
} // namespace tav::sync
