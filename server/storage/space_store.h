#pragma once

#include "server/accounts/account_store.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

namespace tav {
class Clock;
}

namespace tav::server {

class Database;

enum class Role { Owner, Editor, Viewer };

QString roleText(Role role);
std::optional<Role> roleFromText(const QString &text);

struct Space
{
    QString id;
    QString name;
    qint64 colorIndex = 0;
    QString inviteCode;
    Role joinRole = Role::Editor; // the role of members who join by the invite code
    qint64 version = 0;
};

struct Member
{
    QString userId;
    QString name;
    QString email;
    Role role = Role::Editor;
    std::optional<QString> avatar;
};

// One record of a space as the server holds it: its JSON text in UTF-8, byte for byte as it was
// stored; none for a deleted record.
struct RecordState
{
    QString collection;
    QString id;
    std::optional<QByteArray> data;
    qint64 version = 0;
};

// A change a client asks for: an upsert (data set, JSON text in UTF-8) or a delete (data none).
struct RecordWrite
{
    QString collection;
    QString id;
    std::optional<QByteArray> data;
};

enum class MemberChange { Done, NotMember, LastOwner };

// Team spaces: members and roles, the records with their version counter and change log, and
// the space images.
class SpaceStore
{
public:
    SpaceStore(Database &db, const Clock &clock);

    Space createSpace(
        const QString &name, qint64 colorIndex, const QString &ownerUserId, Role joinRole);
    std::optional<Space> space(const QString &spaceId);
    std::optional<Space> spaceByInviteCode(const QString &code);
    QString renewInviteCode(const QString &spaceId);
    QList<Space> allSpaces();

    // The caller's spaces with the caller's role in each, oldest first.
    QList<std::pair<Space, Role>> spacesOf(const QString &userId);
    QList<QString> spaceIdsOf(const QString &userId);
    std::optional<Role> roleOf(const QString &spaceId, const QString &userId);
    // Members in the order they joined.
    QList<Member> members(const QString &spaceId);

    // Adds the member unless already one; returns the member's role afterwards.
    Role addMember(const QString &spaceId, const QString &userId, Role role);
    MemberChange setRole(const QString &spaceId, const QString &userId, Role role);
    // renewInvite: the space gets a new invite code, so that the link the member knew does not
    // let them back in.
    MemberChange removeMember(const QString &spaceId, const QString &userId, bool renewInvite);

    qint64 version(const QString &spaceId);
    // The records whose version lies in (since, upTo], oldest change first.
    QList<RecordState> changesBetween(const QString &spaceId, qint64 since, qint64 upTo);
    // The current state of one record; none when the space never had it.
    std::optional<RecordState> record(
        const QString &spaceId, const QString &collection, const QString &id);

    struct WriteResult
    {
        bool changed = false;
        qint64 version = 0;
        // The writes held back (see applyWrites), as "<collection>\n<id>".
        QSet<QString> heldBack;
    };
    // Applies the writes in order as one new version, in one transaction and a few statements
    // for many records; of several writes of one record the last counts. Writes that change
    // nothing (the same text, or deleting what is not there) are skipped, and when none is left
    // the version stays.
    //
    // With `since` (the version the writer's copy of the space was made against), a task, event
    // or node that changed after it is not replaced by other data: the writer has not seen that
    // change, and its copy would undo it. The write is held back; the writer learns the record's
    // state with the changes after its since, puts both together and sends the record again.
    WriteResult applyWrites(const QString &spaceId, const QString &userId,
        const std::vector<RecordWrite> &writes, std::optional<qint64> since = std::nullopt);

    void putImage(
        const QString &spaceId, const QString &hash, const QString &mime, const QByteArray &bytes);
    std::optional<StoredBlob> image(const QString &spaceId, const QString &hash);

    // The stored states of the ids of one collection, by id (a few statements for many ids).
    QHash<QString, RecordState> records(
        const QString &spaceId, const QString &collection, const QStringList &ids);

private:
    QString dataColumn() const;
    QVariant dataValue(const std::optional<QByteArray> &data) const;

    Database &m_db;
    const Clock &m_clock;
};

} // namespace tav::server
