#pragma once

#include "base/notifier.h"
#include "model/records/enums.h"
#include "model/repositories/list_notifiers.h"
#include "model/repositories/repositories.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tav {
class Clock;
}

namespace tav::store {
class Value;
class Zell;
} // namespace tav::store

namespace tav::model {

// Everything through which the application reads and changes the records of the open profile:
// the storage revision, the ten repositories, the nine list notifiers, the current space, the
// user's role in it, and the selected brainstorm. One object for the life of the application;
// the state container holds it.
//
// Raising the storage revision (after a profile's storage was opened) rebuilds every list from
// the newly opened boxes and reads the current space id again. The notifier objects stay the
// same, so whoever watches them keeps watching.
class Stores : public QObject
{
    Q_OBJECT
public:
    Stores(store::Zell &engine, const Clock &clock, QObject *parent = nullptr);
    ~Stores() override;

    store::Zell &engine() const { return m_engine; }
    const Clock &clock() const { return m_clock; }
    // A new record id (UUID version 4 unless a test replaced the generator).
    QString newId() const { return m_newId(); }
    void setIdGenerator(std::function<QString()> generator);
    // Counts a usage event when a usage counter is installed; does nothing otherwise.
    void countUsage(const QString &key) const;
    void setUsageCounter(std::function<void(const QString &)> counter);

    int storageRevision() const { return m_revision; }
    // Called after every completed profile opening. Throws when the profile's boxes cannot be
    // read (no profile open).
    void raiseStorageRevision();

    EventRepository &eventRepository() { return m_eventRepo; }
    CategoryRepository &categoryRepository() { return m_categoryRepo; }
    TaskRepository &taskRepository() { return m_taskRepo; }
    TagRepository &tagRepository() { return m_tagRepo; }
    FolderRepository &folderRepository() { return m_folderRepo; }
    BoardRepository &boardRepository() { return m_boardRepo; }
    StatsRepository &statsRepository() { return m_statsRepo; }
    SpaceRepository &spaceRepository() { return m_spaceRepo; }
    NodeRepository &nodeRepository() { return m_nodeRepo; }
    BrainstormRepository &brainstormRepository() { return m_brainstormRepo; }

    CategoryListNotifier &categories() { return m_categories; }
    TagListNotifier &tags() { return m_tags; }
    EventListNotifier &events() { return m_events; }
    FolderListNotifier &folders() { return m_folders; }
    TaskListNotifier &tasks() { return m_tasks; }
    BoardListNotifier &boards() { return m_boards; }
    SpaceListNotifier &spaces() { return m_spaces; }
    NodeListNotifier &nodes() { return m_nodes; }
    BrainstormListNotifier &brainstorms() { return m_brainstorms; }

    // The id of the space whose boards, brainstorms, folders and events are shown.
    const Notifier<QString> &currentSpaceId() const { return m_currentSpaceId; }
    // Makes the id current (and stores it in "ui_state" while that box is open); the lists of
    // one space rebuild at once. An id equal to the current one changes and writes nothing.
    void setCurrentSpace(const QString &spaceId);
    // The space of the current id, else the first personal space, else the first space; none
    // while the space list is empty.
    const Notifier<std::optional<Space>> &currentSpace() const { return m_currentSpace; }

    // The signed-in account's e-mail, which decides the role in team spaces; none when nobody
    // is signed in. Set by the account code.
    void setCurrentAccountEmail(std::optional<QString> email);
    const Notifier<SpaceRole> &currentSpaceRole() const { return m_role; }
    bool canEdit() const { return m_role.value() != SpaceRole::viewer; }
    // What every changing operation asks first: true means the change is dropped silently.
    bool isCurrentSpaceReadOnly() const { return !canEdit(); }
    // Whether the signed-in user may change records of the space with this id (an unknown id
    // counts as the personal space's rule: yes).
    bool canEditSpace(const QString &spaceId) const;

    // The brainstorm shown on the canvas. Every id set here is also stored in "ui_state"; none
    // is not stored, so the last id survives a restart.
    const Notifier<std::optional<QString>> &selectedBrainstormId() const
    {
        return m_selectedBrainstormId;
    }
    void setSelectedBrainstormId(std::optional<QString> id);

    // The space rules.
    // Ensures the personal space, gives legacy records without a space to it, reloads the list.
    void loadSpaces();
    // The stored personal space, created when missing; a stored one is returned unchanged.
    Space ensurePersonalSpace();
    // Gives every board, brainstorm, folder and event without a space id the personal space;
    // returns how many records were written.
    int moveLegacyRecordsToPersonal();
    // Removes a team space with its boards and their tasks, its brainstorms and their nodes, its
    // folders and events. Labels, categories and the space's "ui_state" keys stay. Does nothing
    // for the personal space. The caller reloads the lists.
    void deleteSpaceLocally(const QString &spaceId);

    // The untyped "ui_state" box of the open profile.
    bool isUiStateOpen() const;
    store::Value uiStateGet(const QString &key) const;
    void uiStatePut(const QString &key, const store::Value &value);

    // The role rule: personal space, no account or no matching member give owner; otherwise the
    // first member whose e-mail matches the account's, ignoring case, decides.
    static SpaceRole roleIn(
        const std::optional<Space> &space, const std::optional<QString> &accountEmail);

signals:
    // Another profile's storage is open and every list was read from it.
    void storageRevisionRaised();

private:
    void onCurrentSpaceIdChanged();
    void updateCurrentSpace();
    void updateRole();

    store::Zell &m_engine;
    const Clock &m_clock;
    std::function<QString()> m_newId;
    std::function<void(const QString &)> m_usageCounter;
    int m_revision = 0;
    bool m_rebuilding = false;
    bool m_selectedLoaded = false;
    std::optional<QString> m_accountEmail;

    EventRepository m_eventRepo;
    CategoryRepository m_categoryRepo;
    TaskRepository m_taskRepo;
    TagRepository m_tagRepo;
    FolderRepository m_folderRepo;
    BoardRepository m_boardRepo;
    StatsRepository m_statsRepo;
    SpaceRepository m_spaceRepo;
    NodeRepository m_nodeRepo;
    BrainstormRepository m_brainstormRepo;

    Notifier<QString> m_currentSpaceId;
    Notifier<std::optional<Space>> m_currentSpace;
    Notifier<SpaceRole> m_role;
    Notifier<std::optional<QString>> m_selectedBrainstormId;

    CategoryListNotifier m_categories;
    TagListNotifier m_tags;
    EventListNotifier m_events;
    FolderListNotifier m_folders;
    TaskListNotifier m_tasks;
    BoardListNotifier m_boards;
    SpaceListNotifier m_spaces;
    NodeListNotifier m_nodes;
    BrainstormListNotifier m_brainstorms;
};

// The id of the personal space.
inline const QString kPersonalSpaceId = QStringLiteral("personal");

} // namespace tav::model
