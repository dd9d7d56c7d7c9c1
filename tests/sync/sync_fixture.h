/*
 * Gives each test storage of its own: SetUp opens a profile on one engine and builds the stores
 * over it, and TearDown takes them down in the opposite order. The put methods fill a record,
 * write it through its repository and return their own copy, which a test can change and put
 * again. They bypass the lists that screens use, so a list learns of such a record only when it
 * reloads. Records refer to each other by id alone, and no maker checks that the board, brainstorm
 * or space it names exists.
 */
#pragma once

// A profile opened in a temporary data directory with the stores over it, and makers of the
// records of the eight synchronised collections, put straight into their boxes.

#include "base/clock.h"
#include "base/errors.h"
#include "base/log.h"
#include "model/repositories/profile_storage.h"
#include "model/repositories/stores.h"
#include "services/sync/exchange/sync_collections.h"
#include "store/box.h"
#include "store/zell.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace tav::sync::testing {

// A subclass with its own SetUp calls this one first, and with its own TearDown calls this one
// last, because m_stores exists only between the two.
class SyncFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        ::setenv("TAVRINO_DATA_DIR", m_tmp.path().toUtf8().constData(), 1);
        ::unsetenv("TAVRINO_SYNC_URL");
        m_profiles = std::make_unique<model::ProfileStorage>(m_engine);
        m_profiles->open(QStringLiteral("1000"));
        m_stores = std::make_unique<model::Stores>(m_engine, m_clock);
        m_stores->raiseStorageRevision();
    }
    void TearDown() override
    {
        // The stores work on the profile's engine, so they go before the profile is closed.
        m_stores.reset();
        m_profiles->close();
        ::unsetenv("TAVRINO_DATA_DIR");
        ::unsetenv("TAVRINO_SYNC_URL");
    }

    model::Board putBoard(const QString &id, const QString &space = QStringLiteral("team"))
    {
        model::Board board;
        board.id = id;
        board.name = "Board " + id;
        board.createdAt = m_clock.now();
        board.spaceId = space;
        // The column id is the one putTask gives its tasks, so a task put on this board has a
        // column to stand in.
        board.columns = {model::BoardColumn {"c1", "todo", 0, 0, -1}};
        m_stores->boardRepository().put(board);
        return board;
    }
    // An id already in the box is written over. As no list reloads, this makes a change that asks
    // for no sync pass yet.
    model::Task putTask(const QString &id, const QString &boardId, const QString &title = "Task")
    {
        model::Task task;
        task.id = id;
        task.title = title;
        task.boardId = boardId;
        task.columnId = "c1";
        task.priority = "medium";
        task.createdAt = m_clock.now();
        m_stores->taskRepository().put(task);
        return task;
    }
    model::Brainstorm putBrainstorm(
        const QString &id, const QString &space = QStringLiteral("team"))
    {
        model::Brainstorm brainstorm;
        brainstorm.id = id;
        brainstorm.name = "Brainstorm " + id;
        brainstorm.createdAt = m_clock.now();
        brainstorm.spaceId = space;
        m_stores->brainstormRepository().put(brainstorm);
        return brainstorm;
    }
    model::BrainstormNode putNode(
        const QString &id, const QString &brainstormId, const QString &label = "Node")
    {
        model::BrainstormNode node;
        node.id = id;
        node.label = label;
        // The brainstorm's id goes into mindmapId, the node's only link to it.
        node.mindmapId = brainstormId;
        m_stores->nodeRepository().put(node);
        return node;
    }
    // The board has no default: the caller passes std::nullopt for a label that belongs to no
    // board.
    model::Tag putLabel(const QString &id, const std::optional<QString> &boardId)
    {
        model::Tag tag;
        tag.id = id;
        tag.name = "Label " + id;
        tag.boardId = boardId;
        m_stores->tagRepository().put(tag);
        return tag;
    }
    model::Event putEvent(const QString &id, const QString &space = QStringLiteral("team"))
    {
        model::Event event;
        event.id = id;
        event.title = "Event " + id;
        event.startDate = m_clock.now();
        event.endDate = m_clock.now();
        event.spaceId = space;
        m_stores->eventRepository().put(event);
        return event;
    }
    model::Folder putFolder(const QString &id, const QString &space = QStringLiteral("team"))
    {
        model::Folder folder;
        folder.id = id;
        folder.name = "Folder " + id;
        folder.createdAt = m_clock.now();
        folder.spaceId = space;
        folder.area = "brainstorm";
        m_stores->folderRepository().put(folder);
        return folder;
    }
    model::EventCategory putCategory(const QString &id)
    {
        model::EventCategory category {id, "Category " + id, 1};
        m_stores->categoryRepository().put(category);
        return category;
    }
    // A shared team space (with a remote id) in the space list.
    model::Space putTeamSpace(const QString &id, const std::optional<QString> &remoteId,
        const QList<model::SpaceMember> &members = {})
    {
        model::Space space;
        space.id = id;
        space.name = "Team " + id;
        // Spaces made at the same clock time still differ: the first is 1000 microseconds after
        // the clock, the second 2000, so they stay apart at millisecond precision too.
        space.createdAt = m_clock.now().addMicroseconds(1000 * m_spacesMade++);
        space.members = members;
        space.remoteId = remoteId;
        m_stores->spaceRepository().put(space);
        // The put reaches only the box; without the reload the space list would not show the new
        // space.
        m_stores->spaces().reloadSpaces();
        return space;
    }
    // Deletes every default category, so that snapshots hold only what a test made.
    void clearCategories()
    {
        for (const model::EventCategory &c : m_stores->categoryRepository().all())
            m_stores->categoryRepository().remove(c.id);
    }

    // Members are destroyed in reverse order, so the directory is removed only after the stores,
    // the profile and the engine are gone.
    QTemporaryDir m_tmp;
    store::Zell m_engine;
    FakeClock m_clock {DateTime::local(2026, 12, 16, 9, 0, 0, 123456)};
    std::unique_ptr<model::ProfileStorage> m_profiles;
    std::unique_ptr<model::Stores> m_stores;
    int m_spacesMade = 1;
};

// A member with an e-mail and a role.
inline model::SpaceMember member(
    const QString &id, const QString &email, const QString &role = QStringLiteral("editor"))
{
    // The fields are filled by position, with the id used for the first two, so the order must
    // match model::SpaceMember.
    return model::SpaceMember {id, id, email, role, false, std::nullopt};
}

} // namespace tav::sync::testing
