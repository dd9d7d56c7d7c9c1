#pragma once

#include "model/records/settable.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tav::model {

// The changeable fields of a node. A field left out (or none given) keeps its value; imagePath
// and description can be set to none explicitly, parentId and penPoints cannot be cleared.
struct NodeChanges
{
    std::optional<QString> label {};
    std::optional<qint64> colorIndex {};
    std::optional<QString> parentId {};
    std::optional<double> x {};
    std::optional<double> y {};
    std::optional<QString> shape {};
    Settable<QString> imagePath {};
    std::optional<double> width {};
    std::optional<double> height {};
    std::optional<QStringList> connectedTo {};
    Settable<QString> description {};
    std::optional<double> cornerRadius {};
    std::optional<qint64> strokeColorIndex {};
    std::optional<double> strokeWidth {};
    std::optional<double> fontSize {};
    std::optional<QStringList> connections {};
    std::optional<double> rotation {};
    std::optional<double> opacity {};
    std::optional<qint64> fillColorIndex {};
    std::optional<QString> penPoints {};
};

// One item on a brainstorm's canvas. Positions and sizes are canvas units.
struct BrainstormNode
{
    QString id {};
    QString label {};
    qint64 colorIndex = 0; // outline of a shaped node, ink of a pen stroke; -1 or below for none
    QString size {}; // size class; for a pen node the name of its StiftForm
    std::optional<QString> parentId {};
    double x = 0.0;
    double y = 0.0;
    QString mindmapId {}; // id of the Brainstorm
    QString shape {}; // "rounded", "rectangle", "circle", "pill", "hexagon", "diamond" or "pen"
    std::optional<QString> imagePath {};
    double width = 0.0;
    double height = 0.0;
    QStringList connectedTo {}; // ids of other nodes of the same brainstorm
    std::optional<QString> description {};
    double cornerRadius = 12.0;
    qint64 strokeColorIndex = -1;
    double strokeWidth = 0.0;
    double fontSize = 12.0;
    QStringList connections {}; // one connection text per outgoing connection
    double rotation = 0.0; // radians about the node's centre
    double opacity = 0.15;
    qint64 fillColorIndex = -1;
    std::optional<QString> penPoints {}; // the points of a pen stroke in their text form

    BrainstormNode copyNode(const NodeChanges &changes = {}) const;

    friend bool operator==(const BrainstormNode &, const BrainstormNode &) = default;
};

// The values of a node about to be made; the id is given when it is made. What is left out takes
// the defaults of a new node: a rounded medium node of 140 by 60 with stroke width 2 and the
// record's defaults for the rest.
struct NewNode
{
    qint64 colorIndex = 0;
    QString label {};
    QString mindmapId {};
    double x = 0.0;
    double y = 0.0;
    QString shape = QStringLiteral("rounded");
    std::optional<QString> imagePath {};
    std::optional<QString> penPoints {};
    std::optional<QString> description {};
    QString size = QStringLiteral("medium");
    double height = 60.0;
    double width = 140.0;
    QStringList connectedTo {};
    std::optional<double> strokeWidth {}; // none means 2
    std::optional<QString> parentId {};
    QStringList connections {};
};

} // namespace tav::model
