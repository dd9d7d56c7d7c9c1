/*
 * Checks "@" mentions from typing to display: who can be mentioned, whom a text mentions, which
 * members are suggested at the cursor, and which parts of a text are highlighted. mentionMembers
 * filters the space first, and matching, suggestions and highlighting work on its list, so they
 * inherit its rules on pending and unnamed members. mentionQueryAt and insertMention need only the
 * text and the cursor.
 */
#include "boards/logic/mentions.h"

#include <gtest/gtest.h>

namespace tav::boards {
namespace {

using model::Space;
using model::SpaceMember;

SpaceMember member(
    const QString &id, const QString &name, bool pending = false, const QString &email = {})
{
    return SpaceMember {id, name, email, "editor", pending, std::nullopt};
}

Space team(QList<SpaceMember> members)
{
    Space s;
    s.id = "team";
    s.members = std::move(members);
    return s;
}

TEST(MentionMembers, OnlyNamedSettledMembersOfATeamSpace)
{
    Space personal = team({member("me", "You")});
    personal.isPersonal = true;
    EXPECT_TRUE(mentionMembers(personal).isEmpty());
    EXPECT_TRUE(mentionMembers(std::nullopt).isEmpty());
    const QList<SpaceMember> members = mentionMembers(team({member("1", "Mia Stone"),
        member("2", "   "), member("3", "Pia", true), member("4", ""), member("5", "Ann")}));
    QStringList ids;
    for (const SpaceMember &m : members)
        ids << m.id;
    EXPECT_EQ(ids, QStringList({"1", "5"}));
}

TEST(MentionMembers, FirstNameOfTheTrimmedName)
{
    // The name is trimmed before it is cut at the first whitespace, a tab included; otherwise "
    // Mia Stone" would give an empty first name.
    const QList<std::pair<QString, QString>> cases = {{"Mia Stone", "Mia"}, {" Mia Stone", "Mia"},
        {"Mia", "Mia"}, {"Mia\tStone", "Mia"}, {"   ", ""}, {"", ""}};
    for (const auto &[name, first] : cases)
        EXPECT_EQ(firstName(name), first) << name.toStdString();
}

TEST(MentionedMemberIds, FirstNameFollowedByANonNameCharacter)
{
    const QList<SpaceMember> mia = mentionMembers(team({member("mia", "Mia Stone")}));
    // Case is ignored, and the name must follow "@" directly. A letter, digit, hyphen or
    // underscore after it spoils the match, and ß and ä count as letters too. In "@miami and @mia"
    // the failed first try must not end the search.
    const QList<std::pair<QString, bool>> cases = {
        {"@Mia, look", true},
        {"@miami", false},
        {"@mia-s", false},
        {"@mia_s", false},
        {"@mia.", true},
        {"ask @mia", true},
        {"@MIA!", true},
        {"@miaß", false},
        {"@miaä", false},
        {"@mia2", false},
        {"@miami and @mia", true},
        {"mia", false},
        {"@ mia", false},
        {"@Mia\nnext line", true},
    };
    for (const auto &[text, mentioned] : cases)
        EXPECT_EQ(mentionedMemberIds(text, mia), mentioned ? QStringList({"mia"}) : QStringList())
            << text.toStdString();
}

TEST(MentionedMemberIds, MembersAndSpaces)
{
    // A leading space in the stored name does not make "@" alone a mention.
    const QList<SpaceMember> spaced = mentionMembers(team({member("s", " Mia Stone")}));
    EXPECT_EQ(mentionedMemberIds("@ hello", spaced), QStringList());
    EXPECT_EQ(mentionedMemberIds("@, hello", spaced), QStringList());
    EXPECT_EQ(mentionedMemberIds("@mia hello", spaced), QStringList({"s"}));

    // Two Mias are both mentioned, in member order, each once.
    const QList<SpaceMember> twoMias = mentionMembers(
        team({member("a", "Ann"), member("m2", "Mia Roe"), member("m1", "mia Stone")}));
    // The text names ann last, yet her id comes first, because the result follows the member list.
    EXPECT_EQ(
        mentionedMemberIds("@mia and @Mia and @ann", twoMias), QStringList({"a", "m2", "m1"}));

    // Pending members and the personal space are never mentioned.
    EXPECT_EQ(mentionedMemberIds("@pia", mentionMembers(team({member("p", "Pia", true)}))),
        QStringList());
    Space personal = team({member("me", "You")});
    personal.isPersonal = true;
    EXPECT_EQ(mentionedMemberIds("@you", mentionMembers(personal)), QStringList());
}

TEST(MentionQuery, TextBeforeTheCursor)
{
    struct Case
    {
        QString text;
        qsizetype cursor;
        std::optional<QString> query;
    };
    // Only the text before the cursor counts: at 5, "hi @mi" is read as "hi @m" and gives "m".
    // Whitespace after the "@" word ends the query, and a cursor below 0 or beyond the text gives
    // none. An empty query differs from no query: a lone "@" already asks for suggestions.
    const QList<Case> cases = {
        {"@", 1, QString("")},
        {"hi @mi", 6, QString("mi")},
        {"hi @mi", 5, QString("m")},
        {"hi @mi there", 12, std::nullopt},
        {"hi @mi there", 6, QString("mi")},
        {"a@b @c", 6, QString("c")},
        {"no at", 5, std::nullopt},
        {"@mi", 0, std::nullopt},
        {"@mi", 4, std::nullopt},
        {"@mi", -1, std::nullopt},
        {"@mi\nx", 5, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mentionQueryAt(c.text, c.cursor), c.query)
            << c.text.toStdString() << " at " << c.cursor;
}

TEST(MentionQuery, InsertMentionKeepsTheTextAfterTheCursor)
{
    struct Case
    {
        QString text;
        qsizetype cursor;
        QString name;
        std::optional<TextAndCursor> result;
    };
    // The part from "@" to the cursor becomes the first name plus a space. In "@a and @m later"
    // the "@" is at 7, and the 5 characters of "@Mia " put the cursor at 12. The space already
    // there stays, so two follow the name.
    const QList<Case> cases = {
        {"@", 1, "Mia Stone", TextAndCursor {"@Mia ", 5}},
        {"hi @mi", 6, "Mia Stone", TextAndCursor {"hi @Mia ", 8}},
        {"hi @mi, see", 6, "Mia Stone", TextAndCursor {"hi @Mia , see", 8}},
        {"@a and @m later", 9, "Mia", TextAndCursor {"@a and @Mia  later", 12}},
        {"no at", 5, "Mia", std::nullopt},
        {"@mi", 0, "Mia", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(insertMention(c.text, c.cursor, c.name), c.result) << c.text.toStdString();
}

TEST(MentionCandidates, NameStartsWithTheQueryWithoutTheUser)
{
    // The pending member is named Mila, so she would match "mi" if the filter let her through.
    const QList<SpaceMember> members = mentionMembers(team({member("ann", "Ann Stone"),
        member("mia", "Mia Stone"), member("mike", "mike Roe"), member("pia", "Mila", true)}));
    auto ids = [&](const std::optional<QString> &query) {
        QStringList out;
        for (const SpaceMember &m : mentionCandidates(query, members, QString("ann")))
            out << m.id;
        return out;
    };
    EXPECT_EQ(ids(QString("")), QStringList({"mia", "mike"}));
    EXPECT_EQ(ids(QString("MI")), QStringList({"mia", "mike"}));
    EXPECT_EQ(ids(QString("mia")), QStringList({"mia"}));
    // Mia's surname starts with "st", but only the start of the whole name is compared.
    EXPECT_EQ(ids(QString("st")), QStringList());
    EXPECT_EQ(ids(std::nullopt), QStringList());
}

TEST(MentionCandidates, CurrentMemberByEmailIgnoringCase)
{
    // Bea and Cy share an address apart from its case, and the first in the list wins. Ann's
    // address is empty, so a plain comparison would take her for a user without an e-mail.
    const Space s = team({member("a", "Ann", false, ""), member("b", "Bea", false, "Bea@X.org"),
        member("c", "Cy", false, "bea@x.org")});
    EXPECT_EQ(currentMemberId(s, QString("BEA@x.org")), "b");
    EXPECT_EQ(currentMemberId(s, QString("")), std::nullopt) << "an empty e-mail matches no one";
    EXPECT_EQ(currentMemberId(s, std::nullopt), std::nullopt);
    Space personal = s;
    personal.isPersonal = true;
    EXPECT_EQ(currentMemberId(personal, QString("bea@x.org")), std::nullopt);
}

TEST(MentionHighlight, RunsOfMembersFirstNamesWithTheRestPlain)
{
    const QList<SpaceMember> members
        = mentionMembers(team({member("m", "Mia Stone"), member("j", "Jörg")}));
    // Brackets mark the mention runs and bars separate the runs, so one string shows both where
    // each run ends and what kind it is.
    auto show = [&](const QString &text) {
        QStringList out;
        for (const MentionRun &run : mentionRuns(text, members))
            out << (run.mention ? "[" + text.mid(run.start, run.length) + "]"
                                : text.mid(run.start, run.length));
        return out.join('|');
    };
    EXPECT_EQ(show("hi @mia, and @MIA"), "hi |[@mia]|, and |[@MIA]");
    EXPECT_EQ(show("@miami @jörg"), "@miami |[@jörg]");
    EXPECT_EQ(show("<b>@Mia</b> <img src=x>"), "<b>|[@Mia]|</b> <img src=x>")
        << "markup stays literal text";
    // Only the "@" touching the name belongs to the mention; the ones before it join the plain
    // run.
    EXPECT_EQ(show("@ @@mia"), "@ @|[@mia]");
    EXPECT_EQ(show(""), "");
    Space personal = team({member("me", "You")});
    personal.isPersonal = true;
    // With no members the text still comes back whole, as one plain run of 4 characters.
    EXPECT_EQ(mentionRuns("@you", mentionMembers(personal)), (QList<MentionRun> {{0, 4, false}}));
}

} // namespace
} // namespace tav::boards
