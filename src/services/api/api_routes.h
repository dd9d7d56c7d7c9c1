#pragma once

#include "base/json.h"
#include "services/api/api_limits.h"
#include "services/api/api_reply.h"
#include "services/api/api_request.h"

#include <QObject>

#include <optional>

namespace tav::model {
class Stores;
}

namespace tav::api {

class BodyFields;

// The routes of the local API over the open profile's records. Every list is read from the list
// notifiers and every change goes through their operations, as a screen's would: it shows at
// once and the sync controller notices it. A change is refused (403 "read-only space", nothing
// written) where the user may not edit: the current space, and for nodes and tasks also the
// space of their brainstorm or board. A body is checked whole before the first write.
class ApiRoutes : public QObject
{
    Q_OBJECT
public:
    explicit ApiRoutes(model::Stores &stores, const ApiLimits &limits, QObject *parent = nullptr);

    // The answer to a request that passed the guards. HEAD is answered as GET (the caller drops
    // the body); no route gives 404 "Route not found", a failing handler 500.
    ApiReply handle(const ApiRequest &request);

private:
    using Handler = ApiReply (ApiRoutes::*)(const QString &id, const BodyFields &body);
    struct Route
    {
        QByteArray method;
        QStringList pattern; // "*" takes the path's id
        Handler handler;
    };

    ApiReply health(const QString &, const BodyFields &);
    ApiReply listFolders(const QString &, const BodyFields &);
    ApiReply createFolder(const QString &, const BodyFields &body);
    ApiReply deleteFolder(const QString &id, const BodyFields &);
    ApiReply listBrainstorms(const QString &, const BodyFields &);
    ApiReply createBrainstorm(const QString &, const BodyFields &body);
    ApiReply deleteBrainstorm(const QString &id, const BodyFields &);
    ApiReply moveBrainstorm(const QString &id, const BodyFields &body);
    ApiReply duplicateBrainstorm(const QString &id, const BodyFields &);
    ApiReply createEvent(const QString &, const BodyFields &body);
    ApiReply listBoards(const QString &, const BodyFields &);
    ApiReply createBoard(const QString &, const BodyFields &body);
    ApiReply deleteBoard(const QString &id, const BodyFields &);
    ApiReply createTask(const QString &boardId, const BodyFields &body);
    ApiReply createLabel(const QString &, const BodyFields &body);
    ApiReply listNodes(const QString &brainstormId, const BodyFields &);
    ApiReply createNode(const QString &brainstormId, const BodyFields &body);
    ApiReply updateNode(const QString &id, const BodyFields &body);
    ApiReply deleteNode(const QString &id, const BodyFields &);
    ApiReply connectNodes(const QString &fromId, const BodyFields &body);

    // Whether the user may change records of the current space and of the space named.
    bool mayEdit(const std::optional<QString> &spaceId = std::nullopt) const;
    std::optional<QString> brainstormSpace(const QString &brainstormId) const;
    bool folderShown(const QString &folderId) const;

    model::Stores &m_stores;
    ApiLimits m_limits;
    QList<Route> m_routes;
    // The replies of the long lists, kept until their notifier publishes again.
    std::optional<QByteArray> m_foldersReply;
    std::optional<QByteArray> m_brainstormsReply;
    std::optional<QByteArray> m_boardsReply;
};

} // namespace tav::api
