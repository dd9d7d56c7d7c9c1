/*
 * Keeps the current space, the user's role and the lists in step with the open profile. Raising
 * the storage revision reads the stored space id and rebuilds every list; between raises, a new
 * space id rebuilds only events, folders, boards and brainstorms. The current space is derived
 * from the id and the space list, and the role from that space and the account e-mail, with change
 * signals carrying each step to the next. The migration and deletion methods write through the
 * repositories, so the lists show their effect only after a reload.
 */
#include "model/repositories/stores.h"

#include "base/clock.h"
#include "base/ids.h"
#include "base/log.h"
#include "store/box.h"
#include "store/value.h"
#include "store/zell.h"

#include <QStringList>

namespace tav::model {

namespace {

const char *const kUiStateBox = "ui_state";
const QString kCurrentSpaceIdKey = QStringLiteral("currentSpaceId");
const QString kSelectedBrainstormKey = QStringLiteral("selectedBrainstormId");

// Writes every record of a list back with spaceId "personal" when it has none.
template <typename T> int stampPersonal(RecordRepository<T> &repository)
{
    int written = 0;
    // all() returns a copy, so putting records during the loop does not disturb it. Stamped
    // records are skipped on the next run, which then returns 0.
    for (T record : repository.all()) {
        if (record.spaceId)
            continue;
        record.spaceId = kPersonalSpaceId;
        repository.put(record);
        ++written;
    }
    return written;
}

} // namespace

// The list notifiers receive *this while it is still being constructed. They are declared last in
// the class, so the repositories, the current space and the role already exist by then; keep that
// order when adding members.
Stores::Stores(store::Zell &engine, const Clock &clock, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_clock(clock)
    , m_newId(&newUuid)
    , m_eventRepo(engine)
    , m_categoryRepo(engine)
    , m_taskRepo(engine)
    , m_tagRepo(engine)
    , m_folderRepo(engine)
    , m_boardRepo(engine)
    , m_statsRepo(engine)
    , m_spaceRepo(engine)
    , m_nodeRepo(engine)
    , m_brainstormRepo(engine)
    , m_currentSpaceId(kPersonalSpaceId)
    , m_role(SpaceRole::owner)
    , m_categories(*this)
    , m_tags(*this)
    , m_events(*this)
    , m_folders(*this)
    , m_tasks(*this)
    , m_boards(*this)
    , m_spaces(*this)
    , m_nodes(*this)
    , m_brainstorms(*this)
{
    // These connections form a chain: the space id or the space list updates the current space,
    // and the current space updates the role.
    connect(&m_currentSpaceId, &NotifierBase::changed, this, &Stores::onCurrentSpaceIdChanged);
    connect(&m_spaces, &NotifierBase::changed, this, &Stores::updateCurrentSpace);
    connect(&m_currentSpace, &NotifierBase::changed, this, &Stores::updateRole);
}

Stores::~Stores() = default;

// newId() calls the generator without a check, so an empty function would make it throw
// std::bad_function_call. An empty usage counter, in contrast, simply switches counting off.
void Stores::setIdGenerator(std::function<QString()> generator)
{
    m_newId = std::move(generator);
}

void Stores::countUsage(const QString &key) const
{
    if (!m_usageCounter)
        return;
    try {
        m_usageCounter(key);
    } catch (...) {
        // Counting never disturbs the operation that counts.
    }
}

void Stores::setUsageCounter(std::function<void(const QString &)> counter)
{
    m_usageCounter = std::move(counter);
}

void Stores::raiseStorageRevision()
{
    ++m_revision;
    // While this is set, onCurrentSpaceIdChanged() skips its own rebuilds, since the lists are all
    // rebuilt further down anyway.
    m_rebuilding = true;
    // The guard clears the flag even when a rebuild throws. If it stayed set, later space changes
    // would no longer rebuild their lists.
    struct Done
    {
        bool &flag;
        ~Done() { flag = false; }
    } done {m_rebuilding};

    // The current space id is read again from the newly opened profile.
    QString spaceId = kPersonalSpaceId;
    if (isUiStateOpen()) {
        const store::Value stored = uiStateGet(kCurrentSpaceIdKey);
        if (!stored.isNull())
            spaceId = QString::fromStdString(stored.asText());
    }
    // Set directly and not through setCurrentSpace(), which would write the id just read back into
    // the box.
    m_currentSpaceId.set(spaceId);
    // The selected brainstorm is read once, from the first profile opened, and kept after.
    if (!m_selectedLoaded && isUiStateOpen()) {
        // Marked before the read, so the stored value is looked at once whatever it holds.
        // setSelectedBrainstormId() sets the same flag, which keeps a selection made earlier from
        // being replaced here.
        m_selectedLoaded = true;
        const store::Value stored = uiStateGet(kSelectedBrainstormKey);
        if (stored.kind() == store::Value::Kind::Text)
            m_selectedBrainstormId.set(QString::fromStdString(stored.asText()));
    }

    // Spaces come first, so that the current space and the role already belong to the new profile
    // when the other lists are read.
    m_spaces.rebuild();
    m_categories.rebuild();
    m_events.rebuild();
    m_folders.rebuild();
    m_tasks.rebuild();
    m_tags.rebuild();
    m_boards.rebuild();
    m_nodes.rebuild();
    m_brainstorms.rebuild();
    // Emitted last, so receivers find every list rebuilt. If a rebuild throws, the signal is not
    // sent.
    emit storageRevisionRaised();
}

void Stores::onCurrentSpaceIdChanged()
{
    // The space and the role are brought up to date before the lists below are rebuilt, and also
    // during a revision raise.
    updateCurrentSpace();
    if (m_rebuilding)
        return;
    m_events.rebuild();
    m_folders.rebuild();
    m_boards.rebuild();
    m_brainstorms.rebuild();
}

void Stores::setCurrentSpace(const QString &spaceId)
{
    if (spaceId == m_currentSpaceId.value())
        return;
    m_currentSpaceId.set(spaceId);
    if (isUiStateOpen())
        uiStatePut(kCurrentSpaceIdKey, store::Value(spaceId.toStdString()));
}

// Tries the exact id, then the first personal space, then the first space of the list. With the id
// "s9" and the spaces "s1" and "personal", the result is the personal space while m_currentSpaceId
// still holds "s9"; loadSpaces() is what corrects the id itself.
void Stores::updateCurrentSpace()
{
    const QList<Space> &spaces = m_spaces.value();
    std::optional<Space> current;
    for (const Space &space : spaces)
        if (space.id == m_currentSpaceId.value()) {
            current = space;
            break;
        }
    if (!current)
        for (const Space &space : spaces)
            if (space.isPersonal) {
                current = space;
                break;
            }
    if (!current && !spaces.isEmpty())
        current = spaces.first();
    if (current != m_currentSpace.value())
        m_currentSpace.set(std::move(current));
}

void Stores::setCurrentAccountEmail(std::optional<QString> email)
{
    m_accountEmail = std::move(email);
    // The e-mail is a plain member without a change signal, so the role has to be recomputed here.
    updateRole();
}

void Stores::updateRole()
{
    const SpaceRole role = roleIn(m_currentSpace.value(), m_accountEmail);
    if (role != m_role.value())
        m_role.set(role);
}

bool Stores::canEditSpace(const QString &spaceId) const
{
    for (const Space &space : m_spaces.value())
        if (space.id == spaceId)
            return roleIn(space, m_accountEmail) != SpaceRole::viewer;
    return true;
}

SpaceRole Stores::roleIn(
    const std::optional<Space> &space, const std::optional<QString> &accountEmail)
{
    if (!space || space->isPersonal || !accountEmail)
        return SpaceRole::owner;
    const QString email = accountEmail->toLower();
    for (const SpaceMember &member : space->members) {
        // Members may lack an e-mail, as the one made by ensurePersonalSpace() does; skipping them
        // keeps an empty account e-mail from matching.
        if (member.email.isEmpty())
            continue;
        if (member.email.toLower() != email)
            continue;
        if (member.role == QLatin1String("owner"))
            return SpaceRole::owner;
        if (member.role == QLatin1String("viewer"))
            return SpaceRole::viewer;
        // Any role text other than "owner" and "viewer" counts as editor, including an empty one.
        return SpaceRole::editor;
    }
    return SpaceRole::owner;
}

void Stores::setSelectedBrainstormId(std::optional<QString> id)
{
    // From here on the selection counts as loaded, even if it is none, so a later revision raise
    // does not bring the stored id back.
    m_selectedLoaded = true;
    if (id && isUiStateOpen())
        uiStatePut(kSelectedBrainstormKey, store::Value(id->toStdString()));
    m_selectedBrainstormId.set(std::move(id));
}

void Stores::loadSpaces()
{
    // The order matters: the personal space must exist before records are assigned to it, and the
    // list is reloaded afterwards so that it contains a space just created.
    ensurePersonalSpace();
    const int moved = moveLegacyRecordsToPersonal();
    if (moved > 0)
        logInfo(QString::number(moved)
            + QStringLiteral(" Einträge in den persönlichen Space übernommen"));
    const QList<Space> spaces = m_spaces.reloadSpaces();
    // A stored current space that no longer exists would put new records where nobody sees
    // them: fall back to the personal space.
    for (const Space &space : spaces)
        if (space.id == m_currentSpaceId.value())
            return;
    setCurrentSpace(kPersonalSpaceId);
}

Space Stores::ensurePersonalSpace()
{
    if (std::optional<Space> stored = m_spaceRepo.find(kPersonalSpaceId))
        return *stored;
    Space personal;
    personal.id = kPersonalSpaceId;
    personal.name = QStringLiteral("Personal");
    personal.isPersonal = true;
    personal.colorIndex = 0;
    personal.createdAt = m_clock.now();
    personal.members = {SpaceMember {QStringLiteral("me"), QStringLiteral("You"), QString(),
        QStringLiteral("owner"), false, std::nullopt}};
    m_spaceRepo.put(personal);
    return personal;
}

int Stores::moveLegacyRecordsToPersonal()
{
    // C++ does not fix the order in which these four calls run; that is harmless because each
    // works on a different box.
    return stampPersonal(m_boardRepo) + stampPersonal(m_brainstormRepo)
        + stampPersonal(m_folderRepo) + stampPersonal(m_eventRepo);
}

void Stores::deleteSpaceLocally(const QString &spaceId)
{
    if (spaceId == kPersonalSpaceId)
        return;
    // Tasks and nodes carry no space id that is checked here; they are found through their board
    // or brainstorm, so those ids are collected first. Children are removed before their parents
    // and the space last: if a removal throws midway, the remaining parents are still stored and a
    // second call finds what is left.
    QStringList boardIds, brainstormIds;
    for (const Board &board : m_boardRepo.all())
        if (board.spaceId == spaceId)
            boardIds << board.id;
    for (const Brainstorm &brainstorm : m_brainstormRepo.all())
        if (brainstorm.spaceId == spaceId)
            brainstormIds << brainstorm.id;
    for (const Task &task : m_taskRepo.all())
        if (boardIds.contains(task.boardId))
            m_taskRepo.remove(task.id);
    for (const BrainstormNode &node : m_nodeRepo.all())
        if (brainstormIds.contains(node.mindmapId))
            m_nodeRepo.remove(node.id);
    for (const QString &id : boardIds)
        m_boardRepo.remove(id);
    for (const QString &id : brainstormIds)
        m_brainstormRepo.remove(id);
    // Folders and events name their space themselves, so they need no collected ids.
    for (const Folder &folder : m_folderRepo.all())
        if (folder.spaceId == spaceId)
            m_folderRepo.remove(folder.id);
    for (const Event &event : m_eventRepo.all())
        if (event.spaceId == spaceId)
            m_eventRepo.remove(event.id);
    m_spaceRepo.remove(spaceId);
}

bool Stores::isUiStateOpen() const
{
    return m_engine.isBoxOpen(kUiStateBox);
}

store::Value Stores::uiStateGet(const QString &key) const
{
    // The lookup throws when the box is not open, so callers ask isUiStateOpen() first, as the
    // methods above do.
    return m_engine.lookupBox(kUiStateBox, store::ValueType::any())->get(key.toStdString());
}

void Stores::uiStatePut(const QString &key, const store::Value &value)
{
    m_engine.lookupBox(kUiStateBox, store::ValueType::any())->put(key.toStdString(), value);
}

} // namespace tav::model
