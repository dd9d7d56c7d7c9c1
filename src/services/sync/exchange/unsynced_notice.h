#pragma once

// What the person is told when records of theirs are too large to sync: which records, and that
// they stay on this computer where nobody else sees them.

#include "services/sync/exchange/sync_collections.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>

namespace tav::sync {

struct UnsyncedRecord
{
    Collection collection;
    QByteArray text; // the record's JSON text, which names it
    size_t bytes = 0;
};

// 'Task "Plan" is too large to sync (5.2 MB). It stays on this computer: your co-workers do not
// see it.' A record without a name is "a node" (and so on); a long name is cut to 40 characters
// and "…". Several records: the first three by name, then "and <n> more", "They stay ...".
// Empty for no records.
QString unsyncedRecordsNotice(const QList<UnsyncedRecord> &records);

} // namespace tav::sync
