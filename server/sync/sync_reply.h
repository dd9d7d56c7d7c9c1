#pragma once

#include "server/storage/space_store.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace tav::server {

// The wire names of the synchronised collections, in the order replies list them.
const QStringList &collectionNames();
bool isCollectionName(const QString &name);

// The reply of pull, push and watch: {"version": v, "changes": {"<collection>.upserts":
// [records], "<collection>.deletes": [ids]}}, collections in the order above and only those
// with entries. The records are the stored JSON texts as they are.
QByteArray syncReplyText(qint64 version, const QList<RecordState> &states);

} // namespace tav::server
