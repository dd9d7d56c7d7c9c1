/*
 * Keeps team spaces, their members, their records and their images in SQL tables through one
 * Database connection. A push goes through applyWrites, which reads the stored states, drops
 * writes that change nothing, and gives the remaining ones a single new version number. That
 * number lives in the space's row and is copied to each record written, so changesBetween can
 * later find what a client lacks by comparing versions. A deleted record stays as a row whose data
 * is NULL, which lets the deletion reach clients like other changes. Methods that check before
 * they write open a transaction, and returning or throwing before commit() undoes their work.
 */
#include "server/storage/space_store.h"

#include "base/clock.h"
#include "server/accounts/crypto.h"
#include "server/storage/database.h"

namespace tav::server {

namespace {

// The order here is fixed by spaceFromRow, which reads these columns by position, 0 to 5. The "s."
// prefix requires each query to name the table as "spaces s". A column added here also shifts the
// role that spacesOf reads at index 6.
const QString kSpaceColumns
    = QStringLiteral("s.id, s.name, s.color_index, s.invite_code, s.join_role, s.version");

Space spaceFromRow(const SqlRow &row)
{
    Space space;
    space.id = row[0].toString();
    space.name = row[1].toString();
    space.colorIndex = row[2].toLongLong();
    space.inviteCode = row[3].toString();
    // An unreadable join role falls back to Editor, the default of the Space struct, whereas an
    // unreadable role of an existing member reads as Viewer.
    space.joinRole = roleFromText(row[4].toString()).value_or(Role::Editor);
    space.version = row[5].toLongLong();
    return space;
}

} // namespace

// These texts are what the role columns store and what roleFromText reads back, so changing one
// without converting the stored rows would make those rows unreadable and trigger the callers'
// fallback roles.
QString roleText(Role role)
{
    switch (role) {
    case Role::Owner:
        return QStringLiteral("owner");
    case Role::Editor:
        return QStringLiteral("editor");
    case Role::Viewer:
        return QStringLiteral("viewer");
    }
    // Reached only when the value is none of the enumerators; it then yields the role with the
    // least rights.
    return QStringLiteral("viewer");
}

// The match is exact and case-sensitive. Unknown text gives none rather than a default, so each
// caller picks its own fallback.
std::optional<Role> roleFromText(const QString &text)
{
    if (text == QLatin1String("owner"))
        return Role::Owner;
    if (text == QLatin1String("editor"))
        return Role::Editor;
    if (text == QLatin1String("viewer"))
        return Role::Viewer;
    return std::nullopt;
}

// Both references are kept, not copied, so the database and the clock must outlive the store.
SpaceStore::SpaceStore(Database &db, const Clock &clock)
    : m_db(db)
    , m_clock(clock)
{ }

// Inserts the space and its first owner in one transaction, so that no space is left without an
// owner. The row itself tests the invite code: on a collision the insert affects 0 rows and the
// next attempt draws another code, while 1 affected row ends the loop. The returned Space has
// version 0, and the first effective push makes it 1.
Space SpaceStore::createSpace(
    const QString &name, qint64 colorIndex, const QString &ownerUserId, Role joinRole)
{
    Space space {newId(), name, colorIndex, QString(), joinRole, 0};
    const qint64 now = static_cast<qint64>(m_clock.now().millisecondsSinceEpoch());
    Database::Transaction transaction(m_db);
    // Eight characters of 36 make a collision rare; a few tries make it harmless.
    for (int attempt = 0; attempt < 8 && space.inviteCode.isEmpty(); ++attempt) {
        const QString code = newInviteCode();
        if (m_db.exec(QStringLiteral("INSERT INTO spaces (id, name, color_index, invite_code,"
                                     " join_role, version, created_at) VALUES (?, ?, ?, ?, ?, 0, ?)"
                                     " ON CONFLICT (invite_code) DO NOTHING"),
                {space.id, name, colorIndex, code, roleText(joinRole), now})
            == 1)
            space.inviteCode = code;
    }
    // Still empty after eight collisions. The throw leaves before commit(), so the transaction
    // rolls back.
    if (space.inviteCode.isEmpty())
        throw StorageError("no free invite code");
    m_db.exec(QStringLiteral("INSERT INTO members (space_id, user_id, role, position, joined_at)"
                             " VALUES (?, ?, ?, 1, ?)"),
        {space.id, ownerUserId, roleText(Role::Owner), now});
    transaction.commit();
    return space;
}

std::optional<Space> SpaceStore::space(const QString &spaceId)
{
    const auto row = m_db.selectOne(
        QStringLiteral("SELECT ") + kSpaceColumns + QStringLiteral(" FROM spaces s WHERE s.id = ?"),
        {spaceId});
    if (!row)
        return std::nullopt;
    return spaceFromRow(*row);
}

// The comparison in SQL is exact, so the input is lowered first; a code typed in capitals then
// finds the one stored in lower case.
std::optional<Space> SpaceStore::spaceByInviteCode(const QString &code)
{
    const auto row = m_db.selectOne(QStringLiteral("SELECT ") + kSpaceColumns
            + QStringLiteral(" FROM spaces s WHERE s.invite_code = ?"),
        {code.toLower()});
    if (!row)
        return std::nullopt;
    return spaceFromRow(*row);
}

// Opens no transaction of its own, because removeMember calls it inside one and transactions do
// not nest. The old code stops working as soon as the update takes effect, since a space holds
// just one code.
QString SpaceStore::renewInviteCode(const QString &spaceId)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString code = newInviteCode();
        if (m_db.selectOne(QStringLiteral("SELECT 1 FROM spaces WHERE invite_code = ?"), {code}))
            continue;
        m_db.exec(
            QStringLiteral("UPDATE spaces SET invite_code = ? WHERE id = ?"), {code, spaceId});
        return code;
    }
    throw StorageError("no free invite code");
}

QList<Space> SpaceStore::allSpaces()
{
    QList<Space> result;
    for (const SqlRow &row : m_db.select(QStringLiteral("SELECT ") + kSpaceColumns
             + QStringLiteral(" FROM spaces s ORDER BY s.created_at, s.id")))
        result.append(spaceFromRow(row));
    return result;
}

// The join yields one row for each membership of the user. The member's role follows the six space
// columns and is therefore row[6].
QList<std::pair<Space, Role>> SpaceStore::spacesOf(const QString &userId)
{
    QList<std::pair<Space, Role>> result;
    const auto rows = m_db.select(QStringLiteral("SELECT ") + kSpaceColumns
            + QStringLiteral(", m.role FROM spaces s JOIN members m"
                             " ON m.space_id = s.id WHERE m.user_id = ?"
                             " ORDER BY s.created_at, s.id"),
        {userId});
    for (const SqlRow &row : rows)
        result.append({spaceFromRow(row), roleFromText(row[6].toString()).value_or(Role::Viewer)});
    return result;
}

// No order is requested, so callers must not rely on one, unlike with spacesOf.
QList<QString> SpaceStore::spaceIdsOf(const QString &userId)
{
    QList<QString> result;
    for (const SqlRow &row :
        m_db.select(QStringLiteral("SELECT space_id FROM members WHERE user_id = ?"), {userId}))
        result.append(row[0].toString());
    return result;
}

std::optional<Role> SpaceStore::roleOf(const QString &spaceId, const QString &userId)
{
    const auto row = m_db.selectOne(
        QStringLiteral("SELECT role FROM members WHERE space_id = ? AND user_id = ?"),
        {spaceId, userId});
    if (!row)
        return std::nullopt;
    // An unreadable role grants the least.
    return roleFromText((*row)[0].toString()).value_or(Role::Viewer);
}

// The inner join leaves out a membership whose user has no row in users. Positions are handed out
// by addMember in rising order, and the user id settles ties.
QList<Member> SpaceStore::members(const QString &spaceId)
{
    QList<Member> result;
    const auto rows = m_db.select(
        QStringLiteral("SELECT m.user_id, u.name, u.email, m.role, u.avatar FROM members m"
                       " JOIN users u ON u.id = m.user_id WHERE m.space_id = ?"
                       " ORDER BY m.position, m.user_id"),
        {spaceId});
    for (const SqlRow &row : rows) {
        Member member;
        member.userId = row[0].toString();
        member.name = row[1].toString();
        member.email = row[2].toString();
        member.role = roleFromText(row[3].toString()).value_or(Role::Viewer);
        // A NULL avatar leaves the optional unset, which keeps "no avatar" apart from an empty
        // text.
        if (row[4].isValid())
            member.avatar = row[4].toString();
        result.append(member);
    }
    return result;
}

// The position comes from the same statement that inserts: with positions 1, 2 and 4 taken, the
// new member gets 5. An aggregate without GROUP BY returns one row even when the space has no
// members, and COALESCE then makes the position 1. For someone who is already a member nothing is
// inserted, and the role read back is the existing one, not the one asked for.
Role SpaceStore::addMember(const QString &spaceId, const QString &userId, Role role)
{
    m_db.exec(QStringLiteral("INSERT INTO members (space_id, user_id, role, position, joined_at)"
                             " SELECT ?, ?, ?, COALESCE(MAX(position), 0) + 1, ? FROM members"
                             " WHERE space_id = ? ON CONFLICT (space_id, user_id) DO NOTHING"),
        {spaceId, userId, roleText(role),
            static_cast<qint64>(m_clock.now().millisecondsSinceEpoch()), spaceId});
    return roleOf(spaceId, userId).value_or(role);
}

// Changes the role of an existing member and refuses to demote the only owner. The early returns
// leave the transaction uncommitted, which rolls it back.
MemberChange SpaceStore::setRole(const QString &spaceId, const QString &userId, Role role)
{
    Database::Transaction transaction(m_db);
    const auto current = roleOf(spaceId, userId);
    if (!current)
        return MemberChange::NotMember;
    // Only taking ownership away needs the count; setting an owner to Owner again passes even when
    // there is just one. The count still includes this member, so 1 means nobody else owns the
    // space.
    if (*current == Role::Owner && role != Role::Owner) {
        const auto owners = m_db.selectOne(
            QStringLiteral("SELECT COUNT(*) FROM members WHERE space_id = ? AND role = ?"),
            {spaceId, roleText(Role::Owner)});
        if (!owners || (*owners)[0].toLongLong() <= 1)
            return MemberChange::LastOwner;
    }
    m_db.exec(QStringLiteral("UPDATE members SET role = ? WHERE space_id = ? AND user_id = ?"),
        {roleText(role), spaceId, userId});
    transaction.commit();
    return MemberChange::Done;
}

MemberChange SpaceStore::removeMember(
    const QString &spaceId, const QString &userId, bool renewInvite)
{
    Database::Transaction transaction(m_db);
    const auto current = roleOf(spaceId, userId);
    if (!current)
        return MemberChange::NotMember;
    // Every removal of an owner needs the count, as there is no new role to compare with. With two
    // owners one may go; with one the answer is LastOwner.
    if (*current == Role::Owner) {
        const auto owners = m_db.selectOne(
            QStringLiteral("SELECT COUNT(*) FROM members WHERE space_id = ? AND role = ?"),
            {spaceId, roleText(Role::Owner)});
        if (!owners || (*owners)[0].toLongLong() <= 1)
            return MemberChange::LastOwner;
    }
    m_db.exec(QStringLiteral("DELETE FROM members WHERE space_id = ? AND user_id = ?"),
        {spaceId, userId});
    // Done before the commit so that the removal and the new code take effect together. If no free
    // code is found, the exception also undoes the removal.
    if (renewInvite)
        renewInviteCode(spaceId);
    transaction.commit();
    return MemberChange::Done;
}

// An unknown space gives 0, the same as a space without any change yet, so the result does not
// tell whether the space exists.
qint64 SpaceStore::version(const QString &spaceId)
{
    const auto row
        = m_db.selectOne(QStringLiteral("SELECT version FROM spaces WHERE id = ?"), {spaceId});
    return row ? (*row)[0].toLongLong() : 0;
}

namespace {

// The records that writers put together with a change made meanwhile by someone else (see
// applyWrites); the others are taken as sent.
bool isMergedByWriters(const QString &collection)
{
    return collection == QLatin1String("tasks") || collection == QLatin1String("events")
        || collection == QLatin1String("nodes");
}

// Statements over many rows take them in groups of these sizes, so that each size is prepared
// once: a group of up to 256 rows, then the rest in powers of two.
qsizetype groupSize(qsizetype left)
{
    qsizetype size = 256;
    while (size > left)
        size /= 2;
    return size;
}

// Builds the list after VALUES: 2 rows of 3 columns give "(?, ?, ?), (?, ?, ?)". The caller must
// bind exactly rows times columns values, row by row.
QString placeholders(qsizetype rows, int columns)
{
    QString row = QStringLiteral("(?");
    for (int i = 1; i < columns; ++i)
        row += QStringLiteral(", ?");
    row += u')';
    QStringList all;
    all.reserve(rows);
    for (qsizetype i = 0; i < rows; ++i)
        all.append(row);
    return all.join(QStringLiteral(", "));
}

} // namespace

QString SpaceStore::dataColumn() const
{
    // SQLite hands out text through UTF-16 and turns U+FFFE and U+FFFF into U+FFFD on the way;
    // read as bytes, the text comes back as it was stored.
    return m_db.kind() == Database::Kind::SQLite ? QStringLiteral("CAST(data AS BLOB)")
                                                 : QStringLiteral("data");
}

// Turns a record's data into a bindable value; no data becomes NULL, the mark of a deleted record.
// The type bound must suit dataColumn and dataOf, which read it back, so that applyWrites can
// compare texts byte for byte.
QVariant SpaceStore::dataValue(const std::optional<QByteArray> &data) const
{
    if (!data)
        return sqlNull();
    // SQLite keeps bytes as they are; PostgreSQL takes the text, which is valid UTF-8 without
    // NUL (the push reader escapes control characters).
    if (m_db.kind() == Database::Kind::SQLite)
        return QVariant(*data);
    return QVariant(QString::fromUtf8(*data));
}

namespace {

// Undoes dataValue for either database: NULL is a deleted record, a byte array is taken unchanged,
// and text is encoded as UTF-8 again.
std::optional<QByteArray> dataOf(const QVariant &value)
{
    if (!value.isValid())
        return std::nullopt;
    if (value.metaType() == QMetaType::fromType<QByteArray>())
        return value.toByteArray();
    return value.toString().toUtf8();
}

} // namespace

// With since 5 and upTo 8 this returns records at versions 6, 7 and 8, deleted ones included with
// no data. A record's row holds only its latest version: one changed at 6 and again at 9 is
// missing here and appears once upTo reaches 9. All records of one push share a version, so
// collection and id make the order definite.
QList<RecordState> SpaceStore::changesBetween(const QString &spaceId, qint64 since, qint64 upTo)
{
    QList<RecordState> result;
    const auto rows = m_db.select(QStringLiteral("SELECT collection, record_id, ") + dataColumn()
            + QStringLiteral(", version FROM records"
                             " WHERE space_id = ? AND version > ? AND version <= ?"
                             " ORDER BY version, collection, record_id"),
        {spaceId, since, upTo});
    result.reserve(rows.size());
    for (const SqlRow &row : rows)
        result.append(RecordState {
            row[0].toString(), row[1].toString(), dataOf(row[2]), row[3].toLongLong()});
    return result;
}

std::optional<RecordState> SpaceStore::record(
    const QString &spaceId, const QString &collection, const QString &id)
{
    const auto row = m_db.selectOne(QStringLiteral("SELECT ") + dataColumn()
            + QStringLiteral(", version FROM records"
                             " WHERE space_id = ? AND collection = ? AND record_id = ?"),
        {spaceId, collection, id});
    if (!row)
        return std::nullopt;
    return RecordState {collection, id, dataOf((*row)[0]), (*row)[1].toLongLong()};
}

// Ids that were never stored are absent from the result, while deleted records are present with no
// data. An empty id list runs no query.
QHash<QString, RecordState> SpaceStore::records(
    const QString &spaceId, const QString &collection, const QStringList &ids)
{
    QHash<QString, RecordState> found;
    for (qsizetype at = 0; at < ids.size();) {
        const qsizetype n = groupSize(ids.size() - at);
        QVariantList binds {spaceId, collection};
        for (qsizetype i = 0; i < n; ++i)
            binds.append(ids[at + i]);
        // The IN list needs one mark for each id of the group, so the statement text depends only
        // on the group size and the kind of database.
        QString marks = QStringLiteral("?");
        for (qsizetype i = 1; i < n; ++i)
            marks += QStringLiteral(", ?");
        const auto rows = m_db.select(QStringLiteral("SELECT record_id, ") + dataColumn()
                + QStringLiteral(", version FROM records WHERE space_id = ? AND collection = ?"
                                 " AND record_id IN (")
                + marks + u')',
            binds);
        for (const SqlRow &row : rows) {
            const QString id = row[0].toString();
            found.insert(id, RecordState {collection, id, dataOf(row[1]), row[2].toLongLong()});
        }
        at += n;
    }
    return found;
}

// Works in stages: reduce the writes to one for each record, lock the space, compare with the
// stored states, raise the version once, then write records and log in groups. An exception at any
// stage leaves the space as it was.
SpaceStore::WriteResult SpaceStore::applyWrites(const QString &spaceId, const QString &userId,
    const std::vector<RecordWrite> &writes, std::optional<qint64> since)
{
    // Of several writes of one record the last counts; the others are dropped here, so that no
    // statement touches one row twice.
    QHash<QString, qsizetype> lastOf;
    // Inserting a key again replaces its index, so each key ends with its last position. For the
    // writes A, B, A the indexes are A 2 and B 1, and the loop below keeps B and then the second
    // A.
    for (qsizetype i = 0; i < qsizetype(writes.size()); ++i)
        lastOf.insert(writes[size_t(i)].collection + u'\n' + writes[size_t(i)].id, i);
    std::vector<const RecordWrite *> unique;
    unique.reserve(size_t(lastOf.size()));
    QHash<QString, QStringList> idsByCollection;
    for (qsizetype i = 0; i < qsizetype(writes.size()); ++i) {
        const RecordWrite &write = writes[size_t(i)];
        if (lastOf.value(write.collection + u'\n' + write.id) != i)
            continue;
        unique.push_back(&write);
        idsByCollection[write.collection].append(write.id);
    }

    Database::Transaction transaction(m_db);
    // Taken first, the row lock orders concurrent pushes to one space (PostgreSQL), so that
    // what is compared below is what the change is made against; on SQLite the write
    // transaction already does.
    if (m_db.exec(QStringLiteral("UPDATE spaces SET version = version WHERE id = ?"), {spaceId})
        != 1)
        throw StorageError("space vanished during a push");
    // Read after the lock above; read earlier, the states could be outdated by a push that was
    // just finishing. Every collection in the writes gets an entry here, so the lookup below finds
    // its key.
    QHash<QString, QHash<QString, RecordState>> stored;
    for (auto it = idsByCollection.cbegin(); it != idsByCollection.cend(); ++it)
        stored.insert(it.key(), records(spaceId, it.key(), it.value()));
    WriteResult result;
    std::vector<const RecordWrite *> changed;
    for (const RecordWrite *write : unique) {
        const auto &inCollection = stored[write->collection];
        const auto current = inCollection.constFind(write->id);
        const bool exists = current != inCollection.constEnd();
        // An upsert changes nothing when the stored bytes are equal, so the same JSON with other
        // spacing counts as a change. A delete changes nothing when the record was never stored or
        // is already deleted. Being tested first, an identical write is skipped rather than held
        // back.
        const bool same
            = write->data ? (exists && current->data == write->data) : (!exists || !current->data);
        if (same)
            continue;
        // With since 10, a task stored at version 12 is held back, and one at version 10 is
        // replaced. Deletes go through, as do upserts over a deleted record, because both sides
        // need data for there to be something to put together.
        if (since && write->data && exists && current->data && current->version > *since
            && isMergedByWriters(write->collection)) {
            result.heldBack.insert(write->collection + u'\n' + write->id);
            continue;
        }
        changed.push_back(write);
    }
    // Also reached when every remaining write was held back: changed stays false, heldBack names
    // them, and the version is the space's current one.
    if (changed.empty()) {
        result.version = version(spaceId);
        transaction.commit();
        return result;
    }
    // Raised once for the whole push, however many records it changes, and read back under the row
    // lock, so no other push can get the same number.
    m_db.exec(QStringLiteral("UPDATE spaces SET version = version + 1 WHERE id = ?"), {spaceId});
    result.version = version(spaceId);
    result.changed = true;
    const qint64 now = static_cast<qint64>(m_clock.now().millisecondsSinceEpoch());
    for (size_t at = 0; at < changed.size();) {
        const qsizetype n = groupSize(qsizetype(changed.size() - at));
        QVariantList records;
        QVariantList log;
        records.reserve(n * 5);
        log.reserve(n * 7);
        // Values are appended in the column order of the two statements below, 5 for each record
        // row and 7 for each log row. A full group of 256 thus binds 1280 and 1792 values. The
        // list named records hides the method of that name inside this loop.
        for (qsizetype i = 0; i < n; ++i) {
            const RecordWrite &write = *changed[at + size_t(i)];
            records << spaceId << write.collection << write.id << dataValue(write.data)
                    << result.version;
            log << spaceId << result.version << write.collection << write.id << (write.data ? 0 : 1)
                << userId << now;
        }
        // The record row is overwritten in place, while the change log gains a new row for each
        // change. "excluded" refers to the values this statement tried to insert.
        m_db.exec(QStringLiteral("INSERT INTO records (space_id, collection, record_id, data,"
                                 " version) VALUES ")
                + placeholders(n, 5)
                + QStringLiteral(" ON CONFLICT (space_id, collection, record_id) DO UPDATE SET"
                                 " data = excluded.data, version = excluded.version"),
            records);
        m_db.exec(QStringLiteral("INSERT INTO change_log (space_id, version, collection, record_id,"
                                 " deleted, user_id, changed_at) VALUES ")
                + placeholders(n, 7),
            log);
        at += size_t(n);
    }
    transaction.commit();
    return result;
}

// The first image stored under a hash stays: a repeated upload to the same space changes neither
// its bytes nor its type. The same hash in another space is a separate row.
void SpaceStore::putImage(
    const QString &spaceId, const QString &hash, const QString &mime, const QByteArray &bytes)
{
    m_db.exec(QStringLiteral("INSERT INTO images (space_id, hash, mime, data, created_at)"
                             " VALUES (?, ?, ?, ?, ?) ON CONFLICT (space_id, hash) DO NOTHING"),
        {spaceId, hash, mime, bytes, static_cast<qint64>(m_clock.now().millisecondsSinceEpoch())});
}

// The lookup needs both the space and the hash, so an image stored for one space is not found
// through another.
std::optional<StoredBlob> SpaceStore::image(const QString &spaceId, const QString &hash)
{
    const auto row = m_db.selectOne(
        QStringLiteral("SELECT mime, data FROM images WHERE space_id = ? AND hash = ?"),
        {spaceId, hash});
    if (!row)
        return std::nullopt;
    return StoredBlob {(*row)[0].toString(), (*row)[1].toByteArray()};
}

} // namespace tav::server
