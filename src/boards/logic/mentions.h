#pragma once

// Mentions in comments: "@" followed by a space member's first name. One rule decides the
// suggestions, the member ids a comment records and what is drawn highlighted: the members of
// the current team space that have a name and are not pending (`mentionMembers`). The personal
// space has none, so nothing is suggested, recorded or highlighted there.

#include "model/records/space.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tav::boards {

// The members that can be mentioned: none without a space or in the personal space; otherwise
// the members that are not pending and whose trimmed name is not empty, in member order.
QList<model::SpaceMember> mentionMembers(const std::optional<model::Space> &space);

// The signed-in user's member id in a team space: the first member whose e-mail equals the
// account's, ignoring case; none in the personal space, without an account or without a match.
std::optional<QString> currentMemberId(
    const std::optional<model::Space> &space, const std::optional<QString> &accountEmail);

// The part of the trimmed name before its first white space (the whole trimmed name without
// any), case kept.
QString firstName(const QString &name);

// Whether a character continues a name after "@": ASCII letters and digits, "_", "-" and the
// German umlauts and "ß".
bool isMentionNameChar(QChar c);

// The ids of the members mentioned in the text, in member order, each once.
QStringList mentionedMemberIds(const QString &text, const QList<model::SpaceMember> &members);

// The text between the last "@" before the cursor and the cursor; none when there is no "@",
// the cursor lies outside the text, or that text holds white space.
std::optional<QString> mentionQueryAt(const QString &text, qsizetype cursor);

// The members whose lower-cased name starts with the lower-cased query, in order, without the
// user's own member; none while there is no query.
QList<model::SpaceMember> mentionCandidates(const std::optional<QString> &query,
    const QList<model::SpaceMember> &members, const std::optional<QString> &ownMemberId);

// A text with its cursor.
struct TextAndCursor
{
    QString text;
    qsizetype cursor = 0;
    friend bool operator==(const TextAndCursor &, const TextAndCursor &) = default;
};
// Completes the mention under the cursor: the text up to the last "@" before the cursor, "@",
// the first name of the given name, one space, then the text from the cursor on; the cursor
// after that space. None when there is no "@" before the cursor.
std::optional<TextAndCursor> insertMention(
    const QString &text, qsizetype cursor, const QString &name);

// A piece of a comment as drawn: plain, or a mention of a member.
struct MentionRun
{
    qsizetype start = 0;
    qsizetype length = 0;
    bool mention = false;
    friend bool operator==(const MentionRun &, const MentionRun &) = default;
};
// The text cut into runs in order: "@" followed by name characters whose lower-cased name part
// equals a member's lower-cased first name is a mention; everything else is plain.
QList<MentionRun> mentionRuns(const QString &text, const QList<model::SpaceMember> &members);

} // namespace tav::boards
