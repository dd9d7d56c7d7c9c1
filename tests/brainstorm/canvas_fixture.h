#pragma once

// Node makers for the canvas logic's tests, a QGuiApplication with the bundled fonts for the
// tests that measure text, and the stores of an open profile with one selected brainstorm.

#include "model/operations_fixture.h"
#include "model/records/brainstorm_node.h"
#include "test_paths.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace tav::brainstorm::testing {

using model::BrainstormNode;

// A plain node of w × h at (x, y), outline colour 0 and stroke width 2 as the store makes them.
inline BrainstormNode box(const QString &id, double x, double y, double w = 140, double h = 60,
    QStringList connections = {})
{
    BrainstormNode n;
    n.id = id;
    n.label = id;
    n.mindmapId = QStringLiteral("b1");
    n.shape = QStringLiteral("rounded");
    n.x = x;
    n.y = y;
    n.width = w;
    n.height = h;
    n.strokeWidth = 2;
    n.connections = std::move(connections);
    return n;
}

inline BrainstormNode child(
    const QString &id, const QString &parent, double x, double y, double w = 140, double h = 60)
{
    BrainstormNode n = box(id, x, y, w, h);
    n.parentId = parent;
    return n;
}

inline QStringList nodeIds(const QList<BrainstormNode> &nodes)
{
    QStringList out;
    for (const BrainstormNode &n : nodes)
        out << n.id;
    return out;
}

// The process's one QGuiApplication (made on first use, kept to the end) with the application's
// fonts registered.
inline void ensureGuiApp()
{
    if (QGuiApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "tav_brainstorm_test";
    static char *argv[] = {name, nullptr};
    new QGuiApplication(argc, argv); // lives as long as the process
    const QDir fonts(tav::testing::buildAssetDir() + QStringLiteral("/fonts"));
    for (const QString &file : fonts.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.woff")}))
        QFontDatabase::addApplicationFont(fonts.filePath(file));
}

// A profile with the brainstorm "b1" selected in the personal space.
class CanvasStoreFixture : public model::testing::OperationsFixture
{
protected:
    void SetUp() override
    {
        OperationsFixture::SetUp();
        stores().brainstormRepository().put(brainstorm(QStringLiteral("b1"), std::nullopt, 1.0));
        stores().brainstormRepository().put(brainstorm(QStringLiteral("b2"), std::nullopt, 2.0));
        build();
        stores().setSelectedBrainstormId(QStringLiteral("b1"));
    }

    // Puts the nodes into the box and reloads the list.
    void storeNodes(const QList<BrainstormNode> &nodes)
    {
        for (const BrainstormNode &n : nodes)
            stores().nodeRepository().put(n);
        stores().nodes().reloadNodes();
    }
    std::optional<BrainstormNode> stored(const QString &id)
    {
        return stores().nodeRepository().find(id);
    }
    // Makes a shared team space current (the brainstorms move into it).
    void shareSpace()
    {
        model::Space team;
        team.id = QStringLiteral("team");
        team.name = QStringLiteral("Team");
        team.remoteId = QStringLiteral("srv-team");
        stores().spaceRepository().put(team);
        for (const QString &id : {QStringLiteral("b1"), QStringLiteral("b2")})
            stores().brainstormRepository().put(brainstorm(id, std::nullopt, 1.0, team.id));
        stores().spaces().reloadSpaces();
        stores().setCurrentSpace(team.id);
        stores().setSelectedBrainstormId(QStringLiteral("b1"));
    }
};

} // namespace tav::brainstorm::testing
