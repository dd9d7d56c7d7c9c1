/*
 * Answers API requests from the stores. The handle method finds the route by method and path,
 * parses the body for POST and PATCH, and calls the handler with the id from the path. Handlers
 * that take fields read them before they write, so a malformed body changes nothing; then they
 * look up the records, ask mayEdit and write through the stores. A BadRequest thrown on the way
 * becomes a 400. The folder, brainstorm and board lists are kept as finished text until their
 * store reports a change.
 */
#include "services/api/api_routes.h"

#include "base/clock.h"
#include "base/errors.h"
#include "model/forms/record_json.h"
#include "model/repositories/stores.h"
#include "services/api/body_fields.h"
#include "services/api/json_text.h"

#include <iostream>

namespace tav::api {

using model::kPersonalSpaceId;

namespace {

// The text of each 403 here, whether mayEdit refuses or a store's create call returns nothing.
const QString kReadOnly = QStringLiteral("read-only space");
const QStringList kSides {QStringLiteral("top"), QStringLiteral("right"), QStringLiteral("bottom"),
    QStringLiteral("left")};
// In microseconds this is 3.6e17, well within a signed 64-bit number, so the multiplication in
// createTask cannot overflow.
constexpr qint64 kMaxHoursAgo = 100'000'000; // keeps every date inside the stored range

std::string iso(const DateTime &time)
{
    // Times leave the API in local time, as createEvent and createTask also convert the dates they
    // read.
    return time.toLocal().toIsoString();
}

void writeFolder(JsonText &out, const model::Folder &folder)
{
    out.beginObject();
    out.key("id").value(folder.id);
    out.key("name").value(folder.name);
    out.key("colorIndex").value(folder.colorIndex);
    out.key("createdAt").value(iso(folder.createdAt));
    out.endObject();
}

void writeBrainstorm(JsonText &out, const model::Brainstorm &brainstorm)
{
    out.beginObject();
    out.key("id").value(brainstorm.id);
    out.key("name").value(brainstorm.name);
    out.key("description").value(brainstorm.description);
    out.key("colorIndex").value(brainstorm.colorIndex);
    out.key("createdAt").value(iso(brainstorm.createdAt));
    out.key("folderId").value(brainstorm.folderId);
    out.key("order").value(brainstorm.order);
    out.endObject();
}

// A board of the list: its id, name and columns (id, name, order).
void writeBoard(JsonText &out, const model::Board &board)
{
    out.beginObject();
    out.key("id").value(board.id);
    out.key("name").value(board.name);
    out.key("columns").beginArray();
    for (const model::BoardColumn &column : board.columns) {
        out.beginObject();
        out.key("id").value(column.id);
        out.key("name").value(column.name);
        out.key("order").value(column.order);
        out.endObject();
    }
    out.endArray();
    out.endObject();
}

// {"<name>":<one record>}
template <typename Record>
ApiReply recordReply(
    std::string_view name, const Record &record, void (*write)(JsonText &, const Record &))
{
    JsonText out;
    out.beginObject().key(name);
    write(out, record);
    out.endObject();
    return {200, "application/json", out.take()};
}

// {"<name>":[<every record>]}, written straight as text: a list of thousands would cost more as
// a document first.
template <typename Record>
QByteArray listText(std::string_view name, const QList<Record> &records,
    void (*write)(JsonText &, const Record &), qsizetype bytesPerRecord)
{
    // The starting size is an estimate from the caller: 1,000 folders at 128 bytes give 32 +
    // 128,000 = 128,032.
    JsonText out(32 + records.size() * bytesPerRecord);
    out.beginObject().key(name).beginArray();
    for (const Record &record : records)
        write(out, record);
    out.endArray().endObject();
    return out.take();
}

Json idAndName(const QString &id, const QString &name)
{
    Json json = Json::object();
    json["id"] = id.toStdString();
    json["name"] = name.toStdString();
    return json;
}

Json okReply()
{
    Json json = Json::object();
    json["ok"] = true;
    return json;
}

ApiReply cached(std::optional<QByteArray> &reply, const std::function<QByteArray()> &make)
{
    // The text is made on the first request and after each reset by a changed signal. Should make
    // throw, the reply stays empty and the next request tries again. Returning *reply shares the
    // bytes, as a QByteArray copies them only on a write.
    if (!reply)
        reply = make();
    return {200, "application/json", *reply};
}

// A required text that must not be empty.
QString requiredName(const BodyFields &body)
{
    const std::optional<QString> name = body.text("name");
    // A missing name and "" get the same message. A name of spaces passes, since nothing is
    // trimmed here.
    if (!name || name->isEmpty())
        throw BadRequest("name required");
    return *name;
}

// The pointer leads into the given list, so it holds only while that list lives unchanged. It is
// null when no node has the id.
const model::BrainstormNode *findNode(const QList<model::BrainstormNode> &nodes, const QString &id)
{
    for (const model::BrainstormNode &node : nodes) {
        if (node.id == id)
            return &node;
    }
    return nullptr;
}

} // namespace

ApiRoutes::ApiRoutes(model::Stores &stores, const ApiLimits &limits, QObject *parent)
    : QObject(parent)
    , m_stores(stores)
    , m_limits(limits)
{
    const auto route = [this](const char *method, const char *path, Handler handler) {
        m_routes.append(
            {method, QString::fromLatin1(path).split(u'/', Qt::SkipEmptyParts), handler});
    };
    // The first match in this order wins. No two of these patterns fit the same request, so their
    // order is free; a new one that overlaps another has to stand before the more general one.
    route("GET", "/health", &ApiRoutes::health);
    route("GET", "/folders", &ApiRoutes::listFolders);
    route("POST", "/folders", &ApiRoutes::createFolder);
    route("DELETE", "/folders/*", &ApiRoutes::deleteFolder);
    route("GET", "/brainstorms", &ApiRoutes::listBrainstorms);
    route("POST", "/brainstorms", &ApiRoutes::createBrainstorm);
    route("DELETE", "/brainstorms/*", &ApiRoutes::deleteBrainstorm);
    route("PATCH", "/brainstorms/*/folder", &ApiRoutes::moveBrainstorm);
    route("POST", "/brainstorms/*/duplicate", &ApiRoutes::duplicateBrainstorm);
    route("POST", "/events", &ApiRoutes::createEvent);
    route("GET", "/boards", &ApiRoutes::listBoards);
    route("POST", "/boards", &ApiRoutes::createBoard);
    route("DELETE", "/boards/*", &ApiRoutes::deleteBoard);
    route("POST", "/boards/*/tasks", &ApiRoutes::createTask);
    route("POST", "/labels", &ApiRoutes::createLabel);
    route("GET", "/brainstorms/*/nodes", &ApiRoutes::listNodes);
    route("POST", "/brainstorms/*/nodes", &ApiRoutes::createNode);
    route("PATCH", "/nodes/*", &ApiRoutes::updateNode);
    route("DELETE", "/nodes/*", &ApiRoutes::deleteNode);
    route("POST", "/nodes/*/connect", &ApiRoutes::connectNodes);

    // A list reply is valid only until its store changes, so each store clears its own. A new
    // cached list needs such a connection too, or it would go on serving old text. Passing this as
    // context ends the connections when the routes are destroyed.
    connect(&stores.folders(), &NotifierBase::changed, this, [this] { m_foldersReply.reset(); });
    connect(&stores.brainstorms(), &NotifierBase::changed, this,
        [this] { m_brainstormsReply.reset(); });
    connect(&stores.boards(), &NotifierBase::changed, this, [this] { m_boardsReply.reset(); });
}

ApiReply ApiRoutes::handle(const ApiRequest &request)
{
    // HEAD runs the GET handler and yields the full body, whose length is needed for the head;
    // answerBytes then leaves the body out.
    const QByteArray method = request.method == "HEAD" ? QByteArray("GET") : request.method;
    for (const Route &route : m_routes) {
        // The equal sizes also keep request.segments[i] in range in the loop below.
        if (route.method != method || route.pattern.size() != request.segments.size())
            continue;
        QString id;
        bool match = true;
        for (qsizetype i = 0; i < route.pattern.size() && match; ++i) {
            // A star takes any one segment. There is one id only, so a pattern with two stars
            // would hand over just the last; each pattern above has at most one.
            if (route.pattern[i] == QLatin1String("*"))
                id = request.segments[i];
            else
                match = route.pattern[i] == request.segments[i];
        }
        if (!match)
            continue;
        try {
            // A body sent with GET or DELETE is ignored, even a broken one. A POST body is parsed
            // even where the handler has no use for it, as in duplicateBrainstorm, so broken JSON
            // is refused there as well.
            const bool readsBody = method == "POST" || method == "PATCH";
            const Json body = readsBody
                ? BodyFields::parseBody(request.body,
                    request.header("content-type").value_or(QByteArray()), m_limits.json)
                : Json::object();
            return (this->*route.handler)(id, BodyFields(body));
        } catch (const BadRequest &error) {
            // The client learns what was wrong with its input. Other exceptions, below, are
            // written to stderr in full, while the client gets a fixed text without the details.
            return ApiReply::error(400, QString::fromUtf8(error.what()));
        } catch (const std::exception &error) {
            std::cerr << "Local API: " << request.method.constData() << " /"
                      << request.segments.join(u'/').toStdString() << ": " << error.what()
                      << std::endl;
            return ApiReply::plain(500, "Internal Server Error");
        }
    }
    // A known path with an unsupported method ends here too: PUT /folders gets 404, not 405.
    return ApiReply::plain(404, "Route not found");
}

bool ApiRoutes::mayEdit(const std::optional<QString> &spaceId) const
{
    // A read-only current space blocks every edit, even one aimed at a record of another space.
    // The record's own space is asked about only after that.
    if (m_stores.isCurrentSpaceReadOnly())
        return false;
    // Without a space only the current one counts. Callers pass none for new records of the
    // current space and for ids that were not found.
    return !spaceId || m_stores.canEditSpace(*spaceId);
}

// Keeps two cases apart: none means that there is no such brainstorm, while a brainstorm without a
// space of its own counts as personal. Callers that need a space for certain add
// value_or(kPersonalSpaceId).
std::optional<QString> ApiRoutes::brainstormSpace(const QString &brainstormId) const
{
    const auto brainstorm = m_stores.brainstormRepository().find(brainstormId);
    if (!brainstorm)
        return std::nullopt;
    return brainstorm->spaceId.value_or(kPersonalSpaceId);
}

bool ApiRoutes::folderShown(const QString &folderId) const
{
    // Searches the same list that GET /folders returns, so a client can name just the folders it
    // can also see.
    for (const model::Folder &folder : m_stores.folders().value()) {
        if (folder.id == folderId)
            return true;
    }
    return false;
}

// --- Folders and brainstorms ----------------------------------------------------------------

ApiReply ApiRoutes::health(const QString &, const BodyFields &)
{
    // Reads no store, which lets it answer while no profile is open, as guardSignedIn allows.
    Json json = Json::object();
    json["ok"] = true;
    json["app"] = "tavrino";
    return ApiReply::json(json);
}

ApiReply ApiRoutes::listFolders(const QString &, const BodyFields &)
{
    return cached(m_foldersReply,
        [this] { return listText("folders", m_stores.folders().value(), writeFolder, 128); });
}

ApiReply ApiRoutes::createFolder(const QString &, const BodyFields &body)
{
    const QString name = requiredName(body);
    // Both fields are read before the permission check, so a malformed body gets 400 even in a
    // read-only space. A missing colorIndex becomes 0.
    const qint64 colorIndex = body.integer("colorIndex", -kAnyInteger, kAnyInteger).value_or(0);
    if (!mayEdit())
        return ApiReply::error(403, kReadOnly);
    const auto folder = m_stores.folders().createFolder(name, colorIndex);
    // The store can still decline after mayEdit has agreed; the client sees the same 403 for both.
    if (!folder)
        return ApiReply::error(403, kReadOnly);
    return recordReply("folder", *folder, writeFolder);
}

ApiReply ApiRoutes::deleteFolder(const QString &id, const BodyFields &)
{
    if (!mayEdit())
        return ApiReply::error(403, kReadOnly);
    // Only a folder of the current space: the one the user sees.
    if (!folderShown(id))
        return ApiReply::json(okReply());
    // Moving a brainstorm changes the store's list, so the loop runs over its own copy, which
    // costs little because QList shares its data until a write.
    const QList<model::Brainstorm> brainstorms = m_stores.brainstorms().value();
    for (const model::Brainstorm &brainstorm : brainstorms) {
        // The brainstorms outlive their folder. With b1 and b3 in the folder and b2 in another, b1
        // and b3 end up without a folder and b2 is untouched. This comes before the delete, so
        // that no listed brainstorm is left pointing to a folder that is gone.
        if (brainstorm.folderId == id)
            m_stores.brainstorms().moveBrainstormToFolder(brainstorm.id, std::nullopt);
    }
    m_stores.folders().deleteFolder(id);
    return ApiReply::json(okReply());
}

ApiReply ApiRoutes::listBrainstorms(const QString &, const BodyFields &)
{
    return cached(m_brainstormsReply, [this] {
        return listText("brainstorms", m_stores.brainstorms().value(), writeBrainstorm, 192);
    });
}

ApiReply ApiRoutes::createBrainstorm(const QString &, const BodyFields &body)
{
    const QString name = requiredName(body);
    const std::optional<QString> description = body.text("description");
    const qint64 colorIndex = body.integer("colorIndex", -kAnyInteger, kAnyInteger).value_or(0);
    const std::optional<QString> folderId = body.text("folderId");
    // Leaving folderId out is fine and creates the brainstorm outside any folder; an id that is
    // given must be one of the shown folders. This 404 comes before the 403 for a read-only space.
    if (folderId && !folderShown(*folderId))
        return ApiReply::error(404, QStringLiteral("folder not found"));
    if (!mayEdit())
        return ApiReply::error(403, kReadOnly);
    const auto brainstorm
        = m_stores.brainstorms().createBrainstorm(name, description, folderId, colorIndex);
    if (!brainstorm)
        return ApiReply::error(403, kReadOnly);
    return recordReply("brainstorm", *brainstorm, writeBrainstorm);
}

ApiReply ApiRoutes::deleteBrainstorm(const QString &id, const BodyFields &)
{
    // An unknown id gives no space, so only the current space is checked; the request then runs
    // through and answers ok, and repeating a DELETE is no error.
    if (!mayEdit(brainstormSpace(id)))
        return ApiReply::error(403, kReadOnly);
    // The nodes go first: should this call throw, the brainstorm is still there and the request
    // can be repeated.
    m_stores.nodes().deleteBrainstormNodes(id);
    m_stores.brainstorms().deleteBrainstorm(id);
    return ApiReply::json(okReply());
}

ApiReply ApiRoutes::moveBrainstorm(const QString &id, const BodyFields &body)
{
    // A body without folderId moves the brainstorm out of its folder, the same call with none that
    // deleteFolder makes.
    const std::optional<QString> folderId = body.text("folderId");
    if (folderId && !folderShown(*folderId))
        return ApiReply::error(404, QStringLiteral("folder not found"));
    if (!mayEdit(brainstormSpace(id)))
        return ApiReply::error(403, kReadOnly);
    m_stores.brainstorms().moveBrainstormToFolder(id, folderId);
    return ApiReply::json(okReply());
}

ApiReply ApiRoutes::duplicateBrainstorm(const QString &id, const BodyFields &)
{
    if (!mayEdit(brainstormSpace(id)))
        return ApiReply::error(403, kReadOnly);
    // An unknown id passes mayEdit, because it has no space to check, and turns into the 404 when
    // no copy comes back.
    const auto copy = m_stores.brainstorms().duplicateBrainstorm(id);
    if (!copy)
        return ApiReply::error(404, QStringLiteral("not found"));
    return recordReply("brainstorm", *copy, writeBrainstorm);
}

// --- Events -----------------------------------------------------------------------------------

ApiReply ApiRoutes::createEvent(const QString &, const BodyFields &body)
{
    const std::optional<QString> title = body.text("title");
    const std::optional<QString> date = body.text("date");
    model::Event fields;
    fields.description = body.text("description");
    fields.startTime = body.text("startTime");
    fields.endTime = body.text("endTime");
    fields.category = body.text("category").value_or(QStringLiteral("personal"));
    fields.colorIndex = body.integer("colorIndex", -kAnyInteger, kAnyInteger).value_or(0);
    fields.isAllDay = body.boolean("isAllDay").value_or(false);
    fields.isPinned = body.boolean("isPinned").value_or(false);
    const bool weekdayGiven = body.has("pinnedWeekday");
    if (weekdayGiven) {
        const auto weekday = body.number("pinnedWeekday");
        // Compared as a number before the cast, which drops the fraction: 7.9 passes and becomes
        // 7, while 0.5 and 8 are refused. Checking after the cast would also mean casting values
        // too large for qint64.
        if (*weekday < 1 || *weekday >= 8)
            body.fail("pinnedWeekday", "a weekday from 1 to 7");
        fields.pinnedWeekday = qint64(*weekday);
    }
    // A pinned event needs its weekday. The reverse is allowed: a weekday without isPinned is
    // stored as given.
    if (fields.isPinned && !weekdayGiven)
        body.fail("pinnedWeekday", "a weekday from 1 to 7");
    // Only a missing title is refused, an empty one passes. As the other fields were read earlier,
    // a wrong colorIndex is reported before a missing title.
    if (!title || !date)
        throw BadRequest("title and date required");
    try {
        fields.startDate = DateTime::parse(date->toStdString()).toLocal();
    } catch (const FormatError &) {
        // Translated here because handle would otherwise treat the FormatError as an internal
        // error instead of bad input.
        throw BadRequest("date must be ISO 8601");
    }
    // The event starts and ends on the same date; the body has no field for another end date.
    // Times of day travel apart, as the texts startTime and endTime.
    fields.endDate = fields.startDate;
    fields.title = *title;
    if (!mayEdit())
        return ApiReply::error(403, kReadOnly);
    const auto event = m_stores.events().createEvent(fields);
    if (!event)
        return ApiReply::error(403, kReadOnly);
    Json json = Json::object();
    json["ok"] = true;
    json["title"] = title->toStdString();
    json["id"] = event->id.toStdString();
    return ApiReply::json(json);
}

// --- Boards, tasks and labels ---------------------------------------------------------------

ApiReply ApiRoutes::listBoards(const QString &, const BodyFields &)
{
    return cached(m_boardsReply,
        [this] { return listText("boards", m_stores.boards().value(), writeBoard, 256); });
}

ApiReply ApiRoutes::createBoard(const QString &, const BodyFields &body)
{
    const QString name = requiredName(body);
    // Stays none when the field is missing, so createBoard can tell a board without a column list
    // from one with an empty list.
    const std::optional<QStringList> columns = body.texts("columns");
    if (!mayEdit())
        return ApiReply::error(403, kReadOnly);
    const auto board = m_stores.boards().createBoard(name, columns);
    if (!board)
        return ApiReply::error(403, kReadOnly);
    Json json = idAndName(board->id, board->name);
    Json list = Json::array();
    for (const model::BoardColumn &column : board->columns)
        list.push_back(idAndName(column.id, column.name));
    json["columns"] = std::move(list);
    Json reply = Json::object();
    reply["board"] = std::move(json);
    return ApiReply::json(reply);
}

ApiReply ApiRoutes::deleteBoard(const QString &id, const BodyFields &)
{
    const auto board = m_stores.boardRepository().find(id);
    // An unknown board gives no space, so only the current space is checked and the answer is ok,
    // as for brainstorms. The explicit empty optional gives both branches one type.
    if (!mayEdit(board ? board->spaceId.value_or(kPersonalSpaceId) : std::optional<QString>()))
        return ApiReply::error(403, kReadOnly);
    m_stores.boards().deleteBoard(id);
    return ApiReply::json(okReply());
}

ApiReply ApiRoutes::createTask(const QString &boardId, const BodyFields &body)
{
    const std::optional<QString> title = body.text("title");
    const std::optional<QString> columnId = body.text("columnId");
    std::optional<DateTime> deadline;
    if (const auto text = body.text("deadline")) {
        try {
            deadline = DateTime::parse(text->toStdString()).toLocal();
        } catch (const FormatError &) {
            // An unreadable deadline is no deadline.
        }
    }
    const std::optional<QString> description = body.text("description");
    // The priority is not compared with a list of known values here; the text goes to createTask
    // as it came.
    const QString priority = body.text("priority").value_or(QStringLiteral("medium"));
    const QStringList tags = body.texts("tags").value_or(QStringList());

    // Checklists and comments are read whole before anything is written.
    struct ItemFields
    {
        QString title;
        bool done = false;
    };
    struct ChecklistFields
    {
        QString title;
        QList<ItemFields> items;
    };
    QList<ChecklistFields> checklists;
    // value_or returns the list by value, which keeps it alive for the whole loop. A missing field
    // gives an empty list and no rounds.
    for (const BodyFields &checklist : body.objects("checklists").value_or(QList<BodyFields>())) {
        ChecklistFields fields;
        const auto checklistTitle = checklist.text("title");
        // The dereference below relies on fail not returning. The same holds for the item title
        // and the comment text further down.
        if (!checklistTitle)
            checklist.fail("title", "text");
        fields.title = *checklistTitle;
        for (const BodyFields &item : checklist.objects("items").value_or(QList<BodyFields>())) {
            const auto itemTitle = item.text("title");
            if (!itemTitle)
                item.fail("title", "text");
            fields.items.append({*itemTitle, item.boolean("done").value_or(false)});
        }
        checklists.append(std::move(fields));
    }
    QList<std::pair<QString, qint64>> comments;
    for (const BodyFields &comment : body.objects("comments").value_or(QList<BodyFields>())) {
        const auto text = comment.text("text");
        if (!text)
            comment.fail("text", "text");
        // A comment without hoursAgo is dated one hour back. Negative values are accepted and lie
        // in the future: -2 is two hours from now.
        comments.append(
            {*text, comment.integer("hoursAgo", -kMaxHoursAgo, kMaxHoursAgo).value_or(1)});
    }
    // The last check on the body alone; from here on the stores are asked.
    if (!title || !columnId)
        throw BadRequest("title and columnId required");

    // Checked from the outside in: board, then column, then permission. An unknown board or column
    // therefore gets its 404 even when the space is read-only.
    const auto board = m_stores.boardRepository().find(boardId);
    if (!board)
        return ApiReply::error(404, QStringLiteral("board not found"));
    const bool hasColumn = std::any_of(board->columns.begin(), board->columns.end(),
        [&](const model::BoardColumn &column) { return column.id == *columnId; });
    if (!hasColumn)
        return ApiReply::error(404, QStringLiteral("column not found"));
    if (!mayEdit(board->spaceId.value_or(kPersonalSpaceId)))
        return ApiReply::error(403, kReadOnly);

    // The task is created without checklists and comments, because their ids are built from the id
    // it receives here. They follow in a second write, which is skipped when there are none.
    auto task = m_stores.tasks().createTask(
        boardId, *columnId, *title, deadline, priority, description, tags);
    if (!task)
        return ApiReply::error(403, kReadOnly);
    if (!checklists.isEmpty() || !comments.isEmpty()) {
        // Fresh ids under the task's id: equal titles must not share one.
        const QString prefix = task->id + QLatin1Char('-');
        QList<model::Checklist> made;
        for (const ChecklistFields &fields : checklists) {
            // With task id "t1" and new id "n5" the checklist gets "t1-n5". Each item draws a new
            // id of its own.
            model::Checklist checklist {prefix + m_stores.newId(), fields.title, {}};
            for (const ItemFields &item : fields.items)
                checklist.items.append({prefix + m_stores.newId(), item.title, item.done});
            made.append(std::move(checklist));
        }
        QList<model::Comment> written;
        // Read once, so that all comments are dated from the same moment and keep their exact
        // distances.
        const DateTime now = m_stores.clock().now();
        for (qsizetype i = 0; i < comments.size(); ++i) {
            model::Comment comment;
            // The position is enough to tell the comments apart, since a task just created has no
            // others: "t1-c0", "t1-c1" and so on.
            comment.id = prefix + QStringLiteral("c%1").arg(i);
            comment.text = comments[i].first;
            // One hour is 3,600,000,000 microseconds, more than 32 bits hold, so the product is
            // computed in 64 bits. Two hours ago adds -7,200,000,000.
            comment.createdAt = now.addMicroseconds(-comments[i].second * 3'600'000'000LL);
            written.append(std::move(comment));
        }
        model::TaskChanges changes;
        changes.checklists = std::move(made);
        changes.comments = std::move(written);
        // copyTask gives a changed copy, so the store knows of the lists only after updateTask.
        task = task->copyTask(changes);
        m_stores.tasks().updateTask(*task);
    }
    Json json = Json::object();
    json["id"] = task->id.toStdString();
    json["title"] = task->title.toStdString();
    Json reply = Json::object();
    reply["task"] = std::move(json);
    return ApiReply::json(reply);
}

ApiReply ApiRoutes::createLabel(const QString &, const BodyFields &body)
{
    const QString name = requiredName(body);
    const qint64 colorValue = body.integer("colorValue", -kAnyInteger, kAnyInteger).value_or(-1);
    const std::optional<QString> boardId = body.text("boardId");
    std::optional<QString> space;
    // With a board, the label is checked against that board's space. Without one, space stays none
    // and mayEdit looks at the current space alone.
    if (boardId) {
        const auto board = m_stores.boardRepository().find(*boardId);
        if (!board)
            return ApiReply::error(404, QStringLiteral("board not found"));
        space = board->spaceId.value_or(kPersonalSpaceId);
    }
    if (!mayEdit(space))
        return ApiReply::error(403, kReadOnly);
    const auto tag = m_stores.tags().createTag(boardId, colorValue, name);
    if (!tag)
        return ApiReply::error(403, kReadOnly);
    Json reply = Json::object();
    reply["label"] = idAndName(tag->id, tag->name);
    return ApiReply::json(reply);
}

// --- Nodes ------------------------------------------------------------------------------------

ApiReply ApiRoutes::listNodes(const QString &brainstormId, const BodyFields &)
{
    // Built anew on each request, as the result depends on the brainstorm in the path. An unknown
    // brainstorm gives an empty list, not a 404.
    Json list = Json::array();
    for (const model::BrainstormNode &node : m_stores.nodes().value()) {
        if (node.mindmapId == brainstormId)
            list.push_back(model::nodeToJson(node));
    }
    Json reply = Json::object();
    reply["nodes"] = std::move(list);
    return ApiReply::json(reply);
}

ApiReply ApiRoutes::createNode(const QString &brainstormId, const BodyFields &body)
{
    // The fields are split by how they are written: values goes to createMindMapNode, extra can
    // only be set on a finished node and waits for a second write. Missing values get the defaults
    // given here, such as 140 by 60 for the size; missing extras stay none.
    model::NewNode values;
    values.mindmapId = brainstormId;
    values.label = body.text("label").value_or(QString());
    values.colorIndex = body.integer("colorIndex", -kAnyInteger, kAnyInteger).value_or(0);
    values.x = body.number("x").value_or(0.0);
    values.y = body.number("y").value_or(0.0);
    values.shape = body.text("shape").value_or(QStringLiteral("rounded"));
    values.width = body.number("width").value_or(140.0);
    values.height = body.number("height").value_or(60.0);
    values.description = body.text("description");
    values.parentId = body.text("parentId");
    model::NodeChanges extra;
    extra.fontSize = body.number("fontSize");
    extra.cornerRadius = body.number("cornerRadius");
    extra.strokeWidth = body.number("strokeWidth");
    extra.strokeColorIndex = body.integer("strokeColorIndex", -kAnyInteger, kAnyInteger);
    extra.opacity = body.number("opacity");

    const std::optional<QString> space = brainstormSpace(brainstormId);
    // Unlike deleteBrainstorm, an unknown brainstorm is refused here, so that no node is created
    // without one.
    if (!space)
        return ApiReply::error(404, QStringLiteral("brainstorm not found"));
    if (!mayEdit(space))
        return ApiReply::error(403, kReadOnly);
    auto node = m_stores.nodes().createMindMapNode(values);
    if (!node)
        return ApiReply::error(403, kReadOnly);
    // Tests whether a field was given, not its value: an opacity of 0 still causes the second
    // write. The reply is built from the changed node, so it shows these fields too.
    if (extra.fontSize || extra.cornerRadius || extra.strokeWidth || extra.strokeColorIndex
        || extra.opacity) {
        node = node->copyNode(extra);
        m_stores.nodes().updateMindMapNode(*node);
    }
    Json reply = Json::object();
    reply["node"] = model::nodeToJson(*node);
    return ApiReply::json(reply);
}

ApiReply ApiRoutes::updateNode(const QString &id, const BodyFields &body)
{
    // A field missing from the body stays none, so {"x": 10} asks for a new x and nothing else. No
    // defaults are filled in here, as they would overwrite what the node has.
    model::NodeChanges changes;
    changes.label = body.text("label");
    changes.colorIndex = body.integer("colorIndex", -kAnyInteger, kAnyInteger);
    changes.x = body.number("x");
    changes.y = body.number("y");
    changes.width = body.number("width");
    changes.height = body.number("height");
    changes.shape = body.text("shape");
    // Assigned only when the body has it, so that a missing description does not count as a
    // change.
    if (const auto description = body.text("description"))
        changes.description = *description;
    changes.rotation = body.number("rotation");
    changes.opacity = body.number("opacity");
    changes.fontSize = body.number("fontSize");
    changes.cornerRadius = body.number("cornerRadius");
    changes.strokeWidth = body.number("strokeWidth");
    changes.strokeColorIndex = body.integer("strokeColorIndex", -kAnyInteger, kAnyInteger);

    const model::BrainstormNode *node = findNode(m_stores.nodes().value(), id);
    if (!node)
        return ApiReply::error(404, QStringLiteral("node not found"));
    // If the node's brainstorm is not found, the personal space is checked instead. Passing none
    // would skip the check of the space altogether.
    if (!mayEdit(brainstormSpace(node->mindmapId).value_or(kPersonalSpaceId)))
        return ApiReply::error(403, kReadOnly);
    // The changed copy serves both the store and the reply, so node is not read again after the
    // update.
    const model::BrainstormNode changed = node->copyNode(changes);
    m_stores.nodes().updateMindMapNode(changed);
    Json reply = Json::object();
    reply["node"] = model::nodeToJson(changed);
    return ApiReply::json(reply);
}

ApiReply ApiRoutes::deleteNode(const QString &id, const BodyFields &)
{
    const model::BrainstormNode *node = findNode(m_stores.nodes().value(), id);
    // A node that is found always yields a space to check. For an unknown id only the current
    // space counts, nothing is deleted and the answer is still ok.
    const std::optional<QString> space = node
        ? brainstormSpace(node->mindmapId).value_or(kPersonalSpaceId)
        : std::optional<QString>();
    if (!mayEdit(space))
        return ApiReply::error(403, kReadOnly);
    if (node)
        m_stores.nodes().deleteNode(id);
    return ApiReply::json(okReply());
}

ApiReply ApiRoutes::connectNodes(const QString &fromId, const BodyFields &body)
{
    const std::optional<QString> toId = body.text("toId");
    const QString fromSide = body.text("fromSide").value_or(QStringLiteral("right"));
    const QString toSide = body.text("toSide").value_or(QStringLiteral("left"));
    if (!toId)
        throw BadRequest("toId required");
    // Compared exactly, so "Right" is refused. The defaults draw the connection from the right
    // side of the first node to the left side of the second.
    if (!kSides.contains(fromSide))
        body.fail("fromSide", "top, right, bottom or left");
    if (!kSides.contains(toSide))
        body.fail("toSide", "top, right, bottom or left");
    // This copy of the list keeps from and to valid for the rest of the method, even when the
    // store changes its own list.
    const QList<model::BrainstormNode> nodes = m_stores.nodes().value();
    const model::BrainstormNode *from = findNode(nodes, fromId);
    if (!from)
        return ApiReply::error(404, QStringLiteral("from node not found"));
    // A connection is drawn between nodes of one brainstorm.
    const model::BrainstormNode *to = findNode(nodes, *toId);
    if (!to || to->mindmapId != from->mindmapId)
        return ApiReply::error(404, QStringLiteral("to node not found"));
    if (!mayEdit(brainstormSpace(from->mindmapId).value_or(kPersonalSpaceId)))
        return ApiReply::error(403, kReadOnly);
    // Connecting to node "n2" with the default sides gives "n2:right:left". The text is kept on
    // the from node alone, and other sides make another connection: "n2:top:left" can stand beside
    // it.
    const QString connection = *toId + QLatin1Char(':') + fromSide + QLatin1Char(':') + toSide;
    // Repeating a request writes nothing and still answers ok, with a note, so the list never
    // gains the same entry twice here.
    if (from->connections.contains(connection)) {
        Json reply = okReply();
        reply["note"] = "already connected";
        return ApiReply::json(reply);
    }
    model::NodeChanges changes;
    // The change carries the whole list, so the existing connections must be included or they
    // would be lost.
    changes.connections = from->connections + QStringList {connection};
    m_stores.nodes().updateMindMapNode(from->copyNode(changes));
    return ApiReply::json(okReply());
}

} // namespace tav::api
