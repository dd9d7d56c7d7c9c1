#pragma once

#include "base/date_time.h"

#include <QString>

#include <optional>

namespace tav::model {

// A folder of brainstorms or of boards.
struct Folder
{
    QString id {};
    QString name {};
    qint64 colorIndex = 0;
    DateTime createdAt {};
    std::optional<QString> parentFolderId {}; // enclosing folder
    std::optional<QString> spaceId {};
    QString area = QStringLiteral("brainstorm"); // "brainstorm" or "board"

    // A copy in another space; none given keeps the current space.
    Folder folderWithSpace(std::optional<QString> spaceId = std::nullopt) const;

    friend bool operator==(const Folder &, const Folder &) = default;
};

} // namespace tav::model
