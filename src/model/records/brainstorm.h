#pragma once

#include "base/date_time.h"
#include "model/records/settable.h"

#include <QString>

#include <optional>

namespace tav::model {

// The changeable fields of a brainstorm. A field left out keeps its value; none given for
// spaceId keeps it too, while folderId can be set to none explicitly.
struct BrainstormChanges
{
    std::optional<QString> name {};
    Settable<QString> folderId {};
    std::optional<double> order {};
    std::optional<QString> spaceId {};
};

// One canvas document.
struct Brainstorm
{
    QString id {};
    QString name {};
    std::optional<QString> description {};
    qint64 colorIndex = 0;
    DateTime createdAt {};
    std::optional<QString> folderId {}; // a folder whose area is "brainstorm"
    double order = 0.0; // position in its list
    std::optional<QString> spaceId {};

    Brainstorm copyBrainstorm(const BrainstormChanges &changes = {}) const;

    friend bool operator==(const Brainstorm &, const Brainstorm &) = default;
};

} // namespace tav::model
