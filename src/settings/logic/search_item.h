#pragma once

#include "model/records/enums.h"

#include <QString>

namespace tav::settings {

// One entry of the quick switcher's index: a board, brainstorm, folder or space of any space of
// the profile.
struct SearchItem
{
    model::HitKind kind = model::HitKind::board;
    QString id {}; // the record's id (a space's own id)
    QString title {}; // the record's name as stored
    QString spaceId {}; // the record's space ("personal" when it has none); a space's own id
    QString spaceName {}; // that space's name
    int memberCount = 0; // a space's number of members; 0 for the other kinds

    friend bool operator==(const SearchItem &, const SearchItem &) = default;
};

// 0 for brainstorms and boards, 1 for folders, 2 for spaces.
int kindRank(model::HitKind kind);

// The line under a result's title: "Space · <n> members" for a space, else the kind's name,
// " · " and the space name.
QString searchItemSubtitle(const SearchItem &item);

} // namespace tav::settings
