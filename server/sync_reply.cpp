/*
 * Writes a sync reply as JSON text from record states whose data is already serialized, without
 * parsing it again. The fixed list of collection names sets both the order of the members and
 * which states are sent: a state of a collection outside the list is left out.
 */
#include "server/sync_reply.h"

#include "base/json.h"

namespace tav::server {

const QStringList &collectionNames()
{
    static const QStringList names = {
        QStringLiteral("boards"),
        QStringLiteral("tasks"),
        QStringLiteral("brainstorms"),
        QStringLiteral("folders"),
        QStringLiteral("events"),
        QStringLiteral("nodes"),
        QStringLiteral("labels"),
        QStringLiteral("categories"),
    };
    return names;
}

bool isCollectionName(const QString &name)
{
    return collectionNames().contains(name);
}

QByteArray syncReplyText(qint64 version, const QList<RecordState> &states)
{
    QByteArray out = "{\"version\":" + QByteArray::number(version) + ",\"changes\":{";
    bool firstMember = true;
    // Leaves out empty lists, so version 7 without states gives {"version":7,"changes":{}}.
    auto member = [&](const QString &name, const QList<QByteArray> &items) {
        if (items.isEmpty())
            return;
        if (!firstMember)
            out += ',';
        firstMember = false;
        out += '"' + name.toUtf8() + "\":[" + items.join(',') + ']';
    };
    for (const QString &collection : collectionNames()) {
        QList<QByteArray> upserts;
        QList<QByteArray> deletes;
        for (const RecordState &state : states) {
            if (state.collection != collection)
                continue;
            // Data is inserted verbatim and must already be valid JSON. A state without data is a
            // deletion, sent as its quoted id.
            if (state.data)
                upserts.append(state.data->toUtf8());
            else
                deletes.append(QByteArray::fromStdString(dumpJson(Json(state.id.toStdString()))));
        }
        member(collection + QStringLiteral(".upserts"), upserts);
        member(collection + QStringLiteral(".deletes"), deletes);
    }
    out += "}}";
    return out;
}

} // namespace tav::server
