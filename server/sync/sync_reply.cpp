/*
 * Turns record states into the JSON text of a sync reply. The collection list drives it: a name's
 * position there picks the bucket a state goes into and the place of its member in the text. The
 * text is put together by hand, because upserts are already JSON and are copied in without being
 * parsed again.
 */
#include "server/sync/sync_reply.h"

#include "base/json.h"

#include <vector>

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
    // One pass sorts the states into their collections; the text is then written in order.
    const QStringList &names = collectionNames();
    // Both vectors run parallel to names. They hold pointers into states, which stays untouched
    // until the text is done.
    std::vector<QList<const RecordState *>> upserts(size_t(names.size()));
    std::vector<QList<const RecordState *>> deletes(size_t(names.size()));
    // An estimate for reserve, not a limit: a short guess still gives the full text, since
    // appending grows the buffer.
    qsizetype bytes = 64;
    for (const RecordState &state : states) {
        const qsizetype index = names.indexOf(state.collection);
        if (index < 0)
            continue;
        // A state without data is a deletion, so its id alone is sent.
        if (state.data) {
            upserts[size_t(index)].append(&state);
            bytes += state.data->size() + 1;
        } else {
            deletes[size_t(index)].append(&state);
            bytes += state.id.size() + 8;
        }
    }
    QByteArray out;
    out.reserve(bytes + 32 * names.size());
    out += "{\"version\":" + QByteArray::number(version) + ",\"changes\":{";
    bool firstMember = true;
    auto member = [&](const QString &name, const char *suffix) {
        if (!firstMember)
            out += ',';
        firstMember = false;
        out += '"' + name.toUtf8() + suffix + "\":[";
    };
    for (qsizetype c = 0; c < names.size(); ++c) {
        const auto &ups = upserts[size_t(c)];
        if (!ups.isEmpty()) {
            member(names[c], ".upserts");
            for (qsizetype i = 0; i < ups.size(); ++i) {
                if (i > 0)
                    out += ',';
                out += *ups[i]->data;
            }
            out += ']';
        }
        const auto &dels = deletes[size_t(c)];
        if (!dels.isEmpty()) {
            member(names[c], ".deletes");
            for (qsizetype i = 0; i < dels.size(); ++i) {
                if (i > 0)
                    out += ',';
                // Ids are plain text, so dumpJson adds the quotes and escapes: a"b becomes "a\"b".
                out += QByteArray::fromStdString(dumpJson(Json(dels[i]->id.toStdString())));
            }
            out += ']';
        }
    }
    out += "}}";
    return out;
}

} // namespace tav::server
