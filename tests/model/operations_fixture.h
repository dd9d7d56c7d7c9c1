#pragma once

// The stores of an open profile with record makers for the change operations' tests, and a way
// to tell whether an operation wrote anything at all.

#include "model/repositories/profile_storage.h"
#include "store/box.h"
#include "store_fixture.h"

#include <QMap>
#include <QStringList>

namespace tav::model::testing {

class OperationsFixture : public StoreFixture
{
protected:
    static Board board(const QString &id, QList<BoardColumn> columns = {},
        std::optional<QString> spaceId = QStringLiteral("personal"))
    {
        Board b;
        b.id = id;
        b.name = id;
        b.columns = std::move(columns);
        b.spaceId = std::move(spaceId);
        return b;
    }
    static BoardColumn column(
        const QString &id, qint64 order, qint64 colorIndex = 0, qint64 colorValue = -1)
    {
        return BoardColumn {id, id, order, colorIndex, colorValue};
    }
    static Task task(
        const QString &id, const QString &boardId, const QString &columnId, qint64 order = 1)
    {
        Task t;
        t.id = id;
        t.title = id;
        t.boardId = boardId;
        t.columnId = columnId;
        t.priority = QStringLiteral("medium");
        t.order = order;
        return t;
    }
    static Brainstorm brainstorm(const QString &id, std::optional<QString> folderId, double order,
        std::optional<QString> spaceId = QStringLiteral("personal"))
    {
        Brainstorm b;
        b.id = id;
        b.name = id;
        b.folderId = std::move(folderId);
        b.order = order;
        b.spaceId = std::move(spaceId);
        b.createdAt = DateTime::local(2026, 1, 1);
        return b;
    }
    static Folder folder(const QString &id, std::optional<QString> parent,
        std::optional<QString> spaceId = QStringLiteral("personal"))
    {
        Folder f;
        f.id = id;
        f.name = id;
        f.parentFolderId = std::move(parent);
        f.spaceId = std::move(spaceId);
        return f;
    }
    static BrainstormNode node(
        const QString &id, const QString &mindmapId, std::optional<QString> parentId = std::nullopt)
    {
        BrainstormNode n;
        n.id = id;
        n.label = id;
        n.mindmapId = mindmapId;
        n.parentId = std::move(parentId);
        return n;
    }
    static QStringList ids(const auto &records)
    {
        QStringList out;
        for (const auto &r : records)
            out << r.id;
        return out;
    }

    // The length of every box file of the profile: an operation that wrote nothing leaves all of
    // them as they were (even a write of an unchanged record appends to its file).
    QMap<QString, quint64> fileLengths() const
    {
        QMap<QString, quint64> lengths;
        for (const QString &name : profileBoxNames())
            if (auto box = m_engine.findOpenBox(name.toStdString()))
                lengths.insert(name, box->fileLength());
        return lengths;
    }

    // Counts the usage events the operations report.
    void countUsage()
    {
        stores().setUsageCounter([this](const QString &key) { m_usage << key; });
    }
    QStringList m_usage;
};

} // namespace tav::model::testing
