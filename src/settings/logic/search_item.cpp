/*
 * Gives each kind of item its sort rank, which the ranking compares after the match class, and the
 * line shown under its title.
 */
#include "settings/logic/search_item.h"

namespace tav::settings {

using model::HitKind;

int kindRank(HitKind kind)
{
    switch (kind) {
    case HitKind::brainstorm:
    case HitKind::board:
        return 0;
    case HitKind::folder:
        return 1;
    case HitKind::space:
        return 2;
    }
    // Reached only by a value outside the four enumerators; it then sorts with the spaces.
    return 2;
}

QString searchItemSubtitle(const SearchItem &item)
{
    switch (item.kind) {
    case HitKind::space:
        return QStringLiteral("Space · ") + QString::number(item.memberCount)
            + QStringLiteral(" members");
    case HitKind::folder:
        return QStringLiteral("Folder · ") + item.spaceName;
    case HitKind::board:
        return QStringLiteral("Board · ") + item.spaceName;
    case HitKind::brainstorm:
        return QStringLiteral("Brainstorm · ") + item.spaceName;
    }
    // A value outside the enumerators gets an empty line.
    return {};
}

} // namespace tav::settings
