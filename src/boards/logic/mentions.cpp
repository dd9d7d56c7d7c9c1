/*
 * Finds "@" names in a text, for suggesting, completing, recording and drawing them.
 * mentionMembers picks who counts, and the functions that take a member list use it as given
 * without filtering pending members again. firstName says what is matched and isMentionNameChar
 * where a written name ends. mentionQueryAt and insertMention look for the "@" in the same way, so
 * the text that was the query is the text that gets replaced.
 */
#include "boards/logic/mentions.h"

#include <QSet>

namespace tav::boards {

QList<model::SpaceMember> mentionMembers(const std::optional<model::Space> &space)
{
    QList<model::SpaceMember> members;
    if (!space || space->isPersonal)
        return members;
    for (const model::SpaceMember &member : space->members)
        if (!member.pending && !member.name.trimmed().isEmpty())
            members << member;
    return members;
}

std::optional<QString> currentMemberId(
    const std::optional<model::Space> &space, const std::optional<QString> &accountEmail)
{
    if (!space || space->isPersonal || !accountEmail)
        return std::nullopt;
    const QString email = accountEmail->toLower();
    // Members without an e-mail are passed over, so an empty account e-mail matches nobody.
    for (const model::SpaceMember &member : space->members)
        if (!member.email.isEmpty() && member.email.toLower() == email)
            return member.id;
    return std::nullopt;
}

QString firstName(const QString &name)
{
    const QString trimmed = name.trimmed();
    for (qsizetype i = 0; i < trimmed.size(); ++i)
        if (trimmed.at(i).isSpace())
            return trimmed.left(i);
    return trimmed;
}

bool isMentionNameChar(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
        return true;
    switch (u) {
    case u'_':
    case u'-':
    case u'Ä':
    case u'Ö':
    case u'Ü':
    case u'ä':
    case u'ö':
    case u'ü':
    case u'ß':
        return true;
    default:
        return false;
    }
}

QStringList mentionedMemberIds(const QString &text, const QList<model::SpaceMember> &members)
{
    const QString lower = text.toLower();
    QStringList ids;
    for (const model::SpaceMember &member : members) {
        const QString first = firstName(member.name).toLower();
        // An empty first name would leave a bare "@" as the needle. The id test records a member
        // listed twice once, while two members sharing a first name are both recorded.
        if (first.isEmpty() || ids.contains(member.id))
            continue;
        const QString needle = QLatin1Char('@') + first;
        // A hit inside a longer name must not end the search. With first name "anna" in "@annabel
        // @anna", the hit at 0 is followed by "b" and rejected; the one at 9 ends the text and
        // counts.
        for (qsizetype at = lower.indexOf(needle); at >= 0; at = lower.indexOf(needle, at + 1)) {
            const qsizetype end = at + needle.size();
            if (end == lower.size() || !isMentionNameChar(lower.at(end))) {
                ids << member.id;
                break;
            }
        }
    }
    return ids;
}

std::optional<QString> mentionQueryAt(const QString &text, qsizetype cursor)
{
    // Cursor 0 has to be turned away here, because lastIndexOf reads a start of -1 as the end of
    // the text.
    if (cursor <= 0 || cursor > text.size())
        return std::nullopt;
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'), cursor - 1);
    if (at < 0)
        return std::nullopt;
    // For "hi @an" with the cursor at 6 the "@" is at 3 and the query is "an". Right after the "@"
    // the query is empty, which differs from none: it still brings up suggestions.
    const QString query = text.mid(at + 1, cursor - at - 1);
    for (const QChar c : query)
        if (c.isSpace())
            return std::nullopt;
    return query;
}

QList<model::SpaceMember> mentionCandidates(const std::optional<QString> &query,
    const QList<model::SpaceMember> &members, const std::optional<QString> &ownMemberId)
{
    QList<model::SpaceMember> candidates;
    if (!query)
        return candidates;
    const QString lowerQuery = query->toLower();
    for (const model::SpaceMember &member : members) {
        if (ownMemberId && member.id == *ownMemberId)
            continue;
        // An empty query is a prefix of any name, so a lone "@" offers all members but the user's
        // own.
        if (member.name.trimmed().toLower().startsWith(lowerQuery))
            candidates << member;
    }
    return candidates;
}

std::optional<TextAndCursor> insertMention(
    const QString &text, qsizetype cursor, const QString &name)
{
    if (cursor <= 0 || cursor > text.size())
        return std::nullopt;
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'), cursor - 1);
    if (at < 0)
        return std::nullopt;
    const QString first = firstName(name);
    // Everything from the "@" to the cursor is replaced, with no test for white space. "hi @an"
    // with the cursor at 6 and the name "Anna Lee" becomes "hi @Anna " with the cursor at 9.
    const QString head = text.left(at) + QLatin1Char('@') + first + QLatin1Char(' ');
    return TextAndCursor {head + text.mid(cursor), head.size()};
}

QList<MentionRun> mentionRuns(const QString &text, const QList<model::SpaceMember> &members)
{
    QSet<QString> firstNames;
    for (const model::SpaceMember &member : members)
        firstNames.insert(firstName(member.name).toLower());
    QList<MentionRun> runs;
    // Empty pieces are dropped, so a text that begins or ends with a mention gets no run of length
    // 0.
    auto addPlain = [&](qsizetype start, qsizetype end) {
        if (end <= start)
            return;
        if (!runs.isEmpty() && !runs.last().mention) {
            runs.last().length = end - runs.last().start;
            return;
        }
        runs << MentionRun {start, end - start, false};
    };
    // Start of the text not yet covered by a run. An "@" name that matches nobody leaves it in
    // place and so joins the next plain run.
    qsizetype plainFrom = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i) != QLatin1Char('@')) {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < text.size() && isMentionNameChar(text.at(end)))
            ++end;
        // The first test keeps a bare "@" plain even if a blank name put an empty string in the
        // set. "hi @Anna!" with a member Anna gives plain {0, 3}, mention {3, 5} and plain {8, 1}.
        if (end > i + 1 && firstNames.contains(text.mid(i + 1, end - i - 1).toLower())) {
            addPlain(plainFrom, i);
            runs << MentionRun {i, end - i, true};
            plainFrom = end;
        }
        // The end is at least i + 1, so the loop moves on, and the character there is looked at
        // again because it may be another "@".
        i = end;
    }
    addPlain(plainFrom, text.size());
    return runs;
}

} // namespace tav::boards
