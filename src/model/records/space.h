#pragma once

#include "base/date_time.h"

#include <QList>
#include <QString>

#include <optional>

namespace tav::model {

// A member of a space (embedded in Space::members).
struct SpaceMember
{
    QString id {}; // the member's user id; the local member of the personal space is "me"
    QString name {};
    QString email {};
    QString role {}; // a SpaceRole name: "owner", "editor" or "viewer"
    bool pending = false;
    std::optional<QString> avatar {};

    friend bool operator==(const SpaceMember &, const SpaceMember &) = default;
};

// A space: the personal one or one shared with others. inviteCode and ownRole are carried
// through every form and copy but interpreted elsewhere.
struct Space
{
    QString id {};
    QString name {};
    bool isPersonal = false;
    qint64 colorIndex = 0;
    DateTime createdAt {};
    QList<SpaceMember> members {};
    std::optional<QString> remoteId {}; // the server's id of the space
    std::optional<QString> inviteCode {};
    QString ownRole = QStringLiteral("editor"); // the signed-in user's SpaceRole name

    friend bool operator==(const Space &, const Space &) = default;
};

} // namespace tav::model
