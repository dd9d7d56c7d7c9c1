/*
 * Answers the HTTP requests of the sync service: accounts, spaces, record exchange, pictures,
 * feedback and usage counts. handle picks a handler by path; the handler checks token, membership
 * and body in the order it needs, then calls a store. Refusals are thrown as RequestError. Two
 * kinds of request are answered later: password work goes through offload, and a watch is parked
 * in m_watches until handleNotice or the callback set in the constructor answers it. Pull, push
 * and watch all build their reply in changesReply, so they share one idea of what a client has
 * missed.
 */
#include "server/sync_api.h"

#include "base/clock.h"
#include "server/account_store.h"
#include "server/crypto.h"
#include "server/database.h"
#include "server/email_address.h"
#include "server/http_request.h"
#include "server/json_input.h"
#include "server/notice_bus.h"
#include "server/password_workers.h"
#include "server/server_log.h"
#include "server/sync_reply.h"
#include "server/vendor_store.h"

#include <QDate>
#include <QSet>

#include <limits>

namespace tav::server {

namespace {

using Method = HttpRequest::Method;

// Applied to QString lengths, which count UTF-16 units, and in push to std::string lengths, which
// count UTF-8 bytes. A pushed id of 150 two-byte letters is 300 bytes and is refused.
constexpr qsizetype kMaxIdLength = 200;
constexpr int kLoginFailuresAllowed = 10;
// 900,000 ms. The LL makes the product 64 bits wide, like the clock values it is compared with.
constexpr qint64 kLoginFailureWindowMs = 15LL * 60 * 1000;

const QString kMethodNotAllowed = QStringLiteral("Method not allowed.");
const QString kNotMember = QStringLiteral("You are not a member of this space.");

// Runs before the handler, so a wrong method on a known path gets 405 even without a token, while
// an unknown path makes handle return false.
void allow(const HttpRequest &request, std::initializer_list<Method> methods)
{
    for (Method m : methods) {
        if (request.method == m)
            return;
    }
    throw RequestError(405, kMethodNotAllowed);
}

// Joins both parts into one key for hashes and sets. Collection names contain no line break, so
// the first one marks where the id begins and two different records cannot share a key, even if an
// id has line breaks of its own.
QString recordKey(const QString &collection, const QString &id)
{
    return collection + u'\n' + id;
}

// The picture types the application sends (its MIME rule for image files).
bool isImageType(const QString &mime)
{
    // The match is exact: "image/PNG" and "image/svg+xml" are both refused. The accepted text is
    // stored with the picture and later sent back as its content type.
    static const QSet<QString> types = {
        QStringLiteral("image/png"),
        QStringLiteral("image/jpeg"),
        QStringLiteral("image/gif"),
        QStringLiteral("image/webp"),
        QStringLiteral("image/bmp"),
        QStringLiteral("image/heic"),
    };
    return types.contains(mime);
}

// Standard base64 as the client writes it; anything else is refused rather than guessed.
QByteArray decodeBase64(const QString &text, qint64 maxBytes)
{
    // A cheap bound before any decoding. With maxBytes 10 it lets through (10 / 3 + 1) * 4 + 4 =
    // 20 characters, while 10 bytes need 16. It is a little generous, as 20 characters can hold 15
    // bytes, so the exact size is tested again after decoding.
    if (text.size() > (maxBytes / 3 + 1) * 4 + 4)
        throw RequestError(413, QStringLiteral("The picture is too large."));
    const auto decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw RequestError(400, QStringLiteral("data must be standard base64."));
    if (decoded.decoded.size() > maxBytes)
        throw RequestError(413, QStringLiteral("The picture is too large."));
    if (decoded.decoded.isEmpty())
        throw RequestError(400, QStringLiteral("data must not be empty."));
    return decoded.decoded;
}

Json userJson(const User &user)
{
    Json json = Json::object();
    json["id"] = jsonText(user.id);
    json["name"] = jsonText(user.name);
    json["email"] = jsonText(user.email);
    return json;
}

// The avatar key is left out when the member has no picture, rather than sent as null.
Json memberJson(const Member &member)
{
    Json json = Json::object();
    json["userId"] = jsonText(member.userId);
    json["name"] = jsonText(member.name);
    json["email"] = jsonText(member.email);
    json["role"] = jsonText(roleText(member.role));
    if (member.avatar)
        json["avatar"] = jsonText(*member.avatar);
    return json;
}

} // namespace

// The callback given to m_watches leads to answerWatch, which handleNotice also uses for a changed
// space, so both ways of ending a wait repeat the membership check and build the same kind of
// reply.
SyncApi::SyncApi(Database &db, AccountStore &accounts, SpaceStore &spaces, VendorStore &vendor,
    NoticeBus &bus, PasswordWorkers &workers, const Clock &clock, const SyncLimits &limits,
    QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_accounts(accounts)
    , m_spaces(spaces)
    , m_vendor(vendor)
    , m_bus(bus)
    , m_workers(workers)
    , m_clock(clock)
    , m_rates(clock)
    , m_limits(limits)
    , m_watches([this](PendingWatch &watch) { answerWatch(watch); })
{ }

SyncApi::~SyncApi() = default;

// Returns false when no route matches, leaving the answer to the caller, and true once a handler
// has taken the request, even if its reply is still to come. The handlers get references into the
// local path, which ends with this call, so whatever runs later must hold copies of the ids.
bool SyncApi::handle(const HttpRequest &request, HttpResponder &responder)
{
    QStringList path = request.segments;
    // The prefix is optional: sync/spaces and spaces reach the same handler. One prefix is
    // dropped, so sync/sync/health matches nothing.
    if (!path.isEmpty() && path.first() == QLatin1String("sync"))
        path.removeFirst();
    const qsizetype n = path.size();
    if (n == 0)
        return false;
    const QString &first = path[0];

    if (n == 1 && first == QLatin1String("health")) {
        allow(request, {Method::Get});
        health(responder);
    } else if (n == 2 && first == QLatin1String("auth") && path[1] == QLatin1String("register")) {
        allow(request, {Method::Post});
        registerAccount(request, responder);
    } else if (n == 2 && first == QLatin1String("auth") && path[1] == QLatin1String("login")) {
        allow(request, {Method::Post});
        login(request, responder);
    } else if (n == 2 && first == QLatin1String("auth") && path[1] == QLatin1String("me")) {
        allow(request, {Method::Delete});
        deleteAccount(request, responder);
    } else if (n == 1 && first == QLatin1String("spaces")) {
        allow(request, {Method::Get});
        listSpaces(request, responder);
    } else if (n == 2 && first == QLatin1String("spaces") && path[1] == QLatin1String("join")) {
        allow(request, {Method::Post});
        join(request, responder);
    } else if (n == 3 && first == QLatin1String("spaces")) {
        const QString &action = path[2];
        if (action == QLatin1String("pull")) {
            allow(request, {Method::Get});
            pull(request, path[1], responder);
        } else if (action == QLatin1String("watch")) {
            allow(request, {Method::Get});
            watch(request, path[1], responder);
        } else if (action == QLatin1String("push")) {
            allow(request, {Method::Post});
            push(request, path[1], responder);
        } else if (action == QLatin1String("bilder")) {
            allow(request, {Method::Post});
            uploadImage(request, path[1], responder);
        } else {
            return false;
        }
    } else if (n == 4 && first == QLatin1String("spaces") && path[2] == QLatin1String("bilder")) {
        allow(request, {Method::Get});
        downloadImage(request, path[1], path[3], responder);
    } else if (n == 4 && first == QLatin1String("spaces") && path[2] == QLatin1String("members")) {
        allow(request, {Method::Post, Method::Delete});
        changeMember(request, path[1], path[3], responder);
    } else if (n == 2 && first == QLatin1String("me") && path[1] == QLatin1String("avatar")) {
        allow(request, {Method::Post});
        uploadAvatar(request, responder);
    } else if (n == 3 && first == QLatin1String("users") && path[2] == QLatin1String("avatar")) {
        allow(request, {Method::Get});
        downloadAvatar(request, path[1], responder);
    } else if (n == 1 && first == QLatin1String("feedback")) {
        allow(request, {Method::Post});
        feedback(request, responder);
    } else if (n == 1 && first == QLatin1String("usage")) {
        allow(request, {Method::Post});
        usage(request, responder);
    } else {
        return false;
    }
    return true;
}

// Gives the signed-in user or throws 401, with one text for a missing token and another for a
// token that no longer belongs to a user. Handlers that need an account call it first, before they
// read the body.
User SyncApi::requireUser(const HttpRequest &request)
{
    const QString token = request.bearerToken();
    if (token.isEmpty())
        throw RequestError(401, QStringLiteral("Not signed in."));
    auto user = m_accounts.userForToken(token);
    if (!user)
        throw RequestError(401, QStringLiteral("Your session has ended. Please sign in again."));
    return *user;
}

// Returns the role so that callers can go on to tell viewers, editors and owners apart. An id over
// the length limit is treated as an unknown space without asking the store.
Role SyncApi::requireMember(const QString &spaceId, const User &user)
{
    // Unknown spaces and spaces of others get the same answer, so that ids cannot be probed.
    const auto role
        = spaceId.size() <= kMaxIdLength ? m_spaces.roleOf(spaceId, user.id) : std::nullopt;
    if (!role)
        throw RequestError(403, kNotMember);
    return *role;
}

// The size is tested before parsing, so an oversized body costs no parsing work. The limit differs
// by route, as pushes and pictures need more room than plain forms.
Json SyncApi::readBody(const HttpRequest &request, qint64 limit)
{
    if (request.body.size() > limit)
        throw RequestError(413, QStringLiteral("The request is too large."));
    return parseJsonObject(request.body);
}

// Without the parameter the client counts as having nothing and starts from 0. A value that is
// present must be a number: an empty one, letters, a negative number or one beyond 64 bits gives
// 400 instead of quietly becoming 0.
qint64 SyncApi::readSince(const HttpRequest &request)
{
    if (!request.query.hasQueryItem(QStringLiteral("since")))
        return 0;
    bool ok = false;
    const qint64 since = request.query.queryItemValue(QStringLiteral("since")).toLongLong(&ok);
    if (!ok || since < 0)
        throw RequestError(400, QStringLiteral("since must be a whole number of 0 or more."));
    return since;
}

void SyncApi::health(HttpResponder &responder)
{
    // The error is caught here so that a failing database is reported as 503 with its own text.
    // The return in the catch block keeps a second reply from being sent.
    try {
        m_db.select(QStringLiteral("SELECT 1"));
    } catch (const StorageError &e) {
        serverError(
            QStringLiteral("Datenbank nicht erreichbar: ") + QString::fromStdString(e.what()));
        responder.error(503, QStringLiteral("The server cannot reach its database."));
        return;
    }
    responder.json(200, Json {{"ok", true}});
}

// Registration and login draw on the same allowance, because both use the bare client address as
// the key. It comes first in both handlers, before the body is parsed or any password work begins.
void SyncApi::limitAddress(const HttpRequest &request)
{
    const QString key = request.clientAddress.toString();
    if (!m_rates.take(key, m_limits.authPerAddress))
        throw RequestError(429,
            QStringLiteral("Too many sign-in attempts from your network. Please try again "
                           "in a minute."),
            {{"Retry-After",
                QByteArray::number(m_rates.retryAfterSeconds(key, m_limits.authPerAddress))}});
}

// Runs work through m_workers and then done, which gets the responder to answer with. The work
// functions passed here capture no this: they use copied values and leave their result in a
// shared_ptr that done also holds. Stores and m_failedLogins are touched in done or before the
// call, and new callers should keep to that split.
void SyncApi::offload(
    HttpResponder &responder, std::function<void()> work, std::function<void(HttpResponder &)> done)
{
    offloadPasswordWork(m_workers, responder, std::move(work), std::move(done));
}

void SyncApi::registerAccount(const HttpRequest &request, HttpResponder &responder)
{
    limitAddress(request);
    const Json body = readBody(request, m_limits.maxJsonBytes);
    const QString email = requireText(body, "email", 254).trimmed();
    const QString name = optionalText(body, "name", QString(), 200).trimmed();
    const QString password = requireText(body, "password", 1024);
    const QString terms = optionalText(body, "termsVersion", QString(), 50);
    if (!isValidEmailAddress(email))
        throw RequestError(400, QStringLiteral("That email address does not look right."));
    if (password.size() < 8)
        throw RequestError(400, QStringLiteral("Use at least 8 characters for your password."));
    const QString taken = QStringLiteral("This email already has an account. Sign in instead.");
    // An early answer that saves the costly hash. It does not settle the matter, since another
    // registration for the same address can finish while this one is hashing.
    if (m_accounts.userByEmail(email))
        throw RequestError(409, taken);
    // Shared by both lambdas: work fills it in, done reads it, and it lives until the later of
    // them is gone.
    auto hash = std::make_shared<QString>();
    offload(
        responder,
        [hash, password, cost = m_accounts.hashCost()] { *hash = hashPassword(password, cost); },
        [this, hash, email, name, terms, taken](HttpResponder &pending) {
            // The deciding test for a taken address: createUser gives no user in that case, and
            // the client gets the same 409 as from the early check.
            const auto user = m_accounts.createUser(email, name, *hash, terms);
            if (!user)
                throw RequestError(409, taken);
            serverInfo(QStringLiteral("Konto angelegt: ") + user->id);
            pending.json(200,
                Json {{"token", jsonText(m_accounts.issueToken(user->id))},
                    {"user", userJson(*user)}});
        });
}

// Tells whether the key has used up its failures. The window runs from the first failure and is
// not extended: after ten failures from 12:00 on, attempts are refused until just past 12:15.
// Refused attempts are not counted, because login throws before it reaches noteFailedLogin.
bool SyncApi::loginBlocked(const QString &emailKey)
{
    const auto it = m_failedLogins.constFind(emailKey);
    if (it == m_failedLogins.constEnd())
        return false;
    if (static_cast<qint64>(m_clock.now().millisecondsSinceEpoch()) - it->since
        > kLoginFailureWindowMs) {
        // The window is over, so the entry goes and the next failure starts a new count.
        m_failedLogins.remove(emailKey);
        return false;
    }
    return it->count >= kLoginFailuresAllowed;
}

void SyncApi::noteFailedLogin(const QString &emailKey)
{
    const qint64 now = static_cast<qint64>(m_clock.now().millisecondsSinceEpoch());
    if (m_failedLogins.size() > 100'000) {
        // Keeps the table small under a flood of addresses; old windows are over anyway.
        for (auto it = m_failedLogins.begin(); it != m_failedLogins.end();)
            it = now - it->since > kLoginFailureWindowMs ? m_failedLogins.erase(it) : ++it;
    }
    // Creates the entry if there is none; the count of 0 then marks it as new. A first failure
    // sets since to now and ends with count 1. One that comes 16 minutes after since does the
    // same, whatever the old count was.
    FailedLogins &entry = m_failedLogins[emailKey];
    if (entry.count == 0 || now - entry.since > kLoginFailureWindowMs)
        entry = FailedLogins {0, now};
    ++entry.count;
}

void SyncApi::login(const HttpRequest &request, HttpResponder &responder)
{
    limitAddress(request);
    const Json body = readBody(request, m_limits.maxJsonBytes);
    const QString email = requireText(body, "email", 254);
    const QString password = requireText(body, "password", 1024);
    // Failures are counted by this key and not by the typed text, and the same key is used for the
    // block test, the count and the reset.
    const QString key = AccountStore::emailKey(email);
    if (loginBlocked(key))
        throw RequestError(429,
            QStringLiteral("Too many sign-in attempts. Please try again in "
                           "a few minutes."));
    // An email without an account is not turned away here. It takes the same path through the
    // worker and ends in the same 403 as a wrong password, so the reply does not tell whether the
    // account exists.
    const AccountStore::Credentials credentials = m_accounts.credentials(email);
    auto right = std::make_shared<bool>(false);
    offload(
        responder,
        [right, password, hash = credentials.passwordHash] {
            *right = verifyPassword(password, hash);
        },
        [this, right, key, user = credentials.user](HttpResponder &pending) {
            if (!user || !*right) {
                noteFailedLogin(key);
                // The application recognises a refused sign-in by the word "wrong".
                throw RequestError(403, QStringLiteral("Wrong email or password."));
            }
            // A successful sign-in wipes earlier failures, so a few typing errors do not add up
            // across sign-ins.
            m_failedLogins.remove(key);
            pending.json(200,
                Json {{"token", jsonText(m_accounts.issueToken(user->id))},
                    {"user", userJson(*user)}});
        });
}

// A valid token is not enough to delete an account; the password is asked for again. The user is
// copied into done, since the request may be gone by then.
void SyncApi::deleteAccount(const HttpRequest &request, HttpResponder &responder)
{
    const User user = requireUser(request);
    const Json body = readBody(request, m_limits.maxJsonBytes);
    const QString password = requireText(body, "password", 1024);
    auto right = std::make_shared<bool>(false);
    offload(
        responder,
        [right, password, hash = m_accounts.passwordHash(user.id)] {
            *right = !hash.isEmpty() && verifyPassword(password, hash);
        },
        [this, right, user](HttpResponder &pending) {
            if (!*right)
                throw RequestError(403, QStringLiteral("Wrong password."));
            // The account is deleted before the notice goes out, so whoever reacts to it finds the
            // user gone. handleNotice answers that user's parked watches with 401.
            m_accounts.deleteUser(user.id);
            serverInfo(QStringLiteral("Konto gelöscht: ") + user.id);
            m_bus.publish(Notice {Notice::Kind::UserDeleted, QString(), user.id, 0});
            pending.json(200, Json {{"ok", true}});
        });
}

// A missing role leaves the key out. The invite code is added on request: listSpaces asks for it
// where the user is an owner, join for everyone, as the one joining has just sent that code.
// Members are read from the store at the time of the call.
Json SyncApi::spaceJson(const Space &space, std::optional<Role> role, bool withInviteCode)
{
    Json json = Json::object();
    json["id"] = jsonText(space.id);
    json["name"] = jsonText(space.name);
    json["colorIndex"] = space.colorIndex;
    if (role)
        json["role"] = jsonText(roleText(*role));
    json["version"] = space.version;
    if (withInviteCode)
        json["inviteCode"] = jsonText(space.inviteCode);
    Json members = Json::array();
    for (const Member &member : m_spaces.members(space.id))
        members.push_back(memberJson(member));
    json["members"] = std::move(members);
    return json;
}

void SyncApi::listSpaces(const HttpRequest &request, HttpResponder &responder)
{
    const User user = requireUser(request);
    Json spaces = Json::array();
    for (const auto &[space, role] : m_spaces.spacesOf(user.id))
        spaces.push_back(spaceJson(space, role, role == Role::Owner));
    responder.json(200, Json {{"spaces", std::move(spaces)}});
}

void SyncApi::join(const HttpRequest &request, HttpResponder &responder)
{
    const User user = requireUser(request);
    const Json body = readBody(request, m_limits.maxJsonBytes);
    // Spaces around the code and capital letters make no difference: " AbC1 " is looked up as
    // "abc1". A code of nothing but spaces passes requireText and is caught by the test that
    // follows.
    const QString code = requireText(body, "code", kMaxIdLength).trimmed().toLower();
    if (code.isEmpty())
        throw RequestError(400, QStringLiteral("That link looks empty."));
    const auto space = m_spaces.spaceByInviteCode(code);
    if (!space)
        throw RequestError(404, QStringLiteral("This invite link is not valid."));
    // The reply shows the role that addMember returns, not the joinRole that was asked for. The
    // member list is built after this call, so it includes the new member.
    const Role role = m_spaces.addMember(space->id, user.id, space->joinRole);
    responder.json(200, Json {{"space", spaceJson(*space, role, true)}});
}

// Builds the reply for a client that knows the space up to since. Records named in skip are left
// out of the stored changes; those in extra are sent in any case and replace a stored change to
// the same record, so no record appears twice.
QByteArray SyncApi::changesReply(const QString &spaceId, qint64 since,
    const QList<RecordState> &extra, const QSet<QString> &skip)
{
    // Read once and used both as the upper end of the query and as the version in the reply, so
    // the number the client will send next time fits the changes it got.
    const qint64 version = m_spaces.version(spaceId);
    // A client ahead of the server (the server's data was restored from an older backup) would
    // never hear of anything again; it gets the whole space instead.
    const qint64 from = since > version ? 0 : since;
    // With since 12 and version 9, from is 0 and the query covers 0 to 9. With since 9 there is
    // nothing to ask, and without extra records the reply has an empty changes object.
    QList<RecordState> states;
    if (from < version)
        states = m_spaces.changesBetween(spaceId, from, version);
    QList<RecordState> out;
    out.reserve(states.size() + extra.size());
    // Maps a record key to its position in out, so that an extra copy can overwrite the right
    // entry.
    QHash<QString, qsizetype> index;
    for (RecordState &state : states) {
        // The key must be built before the move below, which may leave the strings in state empty.
        const QString key = recordKey(state.collection, state.id);
        if (skip.contains(key))
            continue;
        index.insert(key, out.size());
        out.append(std::move(state));
    }
    // Extra may name a record twice, as when a viewer both changes and deletes it. The second copy
    // then replaces the first, because new entries are indexed too.
    for (const RecordState &state : extra) {
        const QString key = recordKey(state.collection, state.id);
        const auto it = index.constFind(key);
        if (it != index.constEnd()) {
            out[*it] = state;
        } else {
            index.insert(key, out.size());
            out.append(state);
        }
    }
    return syncReplyText(version, out);
}

void SyncApi::pull(const HttpRequest &request, const QString &spaceId, HttpResponder &responder)
{
    const User user = requireUser(request);
    requireMember(spaceId, user);
    const qint64 since = readSince(request);
    responder.bytes(200, "application/json", changesReply(spaceId, since));
}

// Answers at once if the client is not up to date, otherwise parks the request until something
// changes or the wait ends.
void SyncApi::watch(const HttpRequest &request, const QString &spaceId, HttpResponder &responder)
{
    const User user = requireUser(request);
    requireMember(spaceId, user);
    const qint64 since = readSince(request);
    // Unequal rather than smaller: a client ahead of the server must also be answered now, so that
    // changesReply can send it the whole space.
    if (m_spaces.version(spaceId) != since) {
        responder.bytes(200, "application/json", changesReply(spaceId, since));
        return;
    }
    // The responder moves into the parked watch and must not be used here afterwards. The ids are
    // copied along with it, because the request does not last as long as the wait.
    m_watches.add(
        PendingWatch {spaceId, user.id, since, std::move(responder)}, m_limits.watchTimeoutMs);
}

// Membership is tested again, since it may have ended during the wait. If nothing has changed, the
// client gets its own version back with empty changes and can ask again.
void SyncApi::answerWatch(PendingWatch &watch)
{
    try {
        if (!m_spaces.roleOf(watch.spaceId, watch.userId)) {
            watch.responder.error(403, kNotMember);
            return;
        }
        watch.responder.bytes(200, "application/json", changesReply(watch.spaceId, watch.since));
    } catch (const StorageError &e) {
        serverError(QStringLiteral("Datenbankfehler: ") + QString::fromStdString(e.what()));
        watch.responder.error(500, QStringLiteral("Internal server error."));
    }
}

// Ends the parked watches a notice concerns: those of the space after a change, those of one user
// in one space after a removal, and those of the user in all spaces after the account is deleted.
// The last two are refused directly, without building a reply.
void SyncApi::handleNotice(const Notice &notice)
{
    switch (notice.kind) {
    case Notice::Kind::Changed:
        for (PendingWatch &watch : m_watches.take(notice.spaceId, QString()))
            answerWatch(watch);
        break;
    case Notice::Kind::Removed:
        for (PendingWatch &watch : m_watches.take(notice.spaceId, notice.userId))
            watch.responder.error(403, kNotMember);
        break;
    case Notice::Kind::UserDeleted:
        for (PendingWatch &watch : m_watches.take(QString(), notice.userId))
            watch.responder.error(
                401, QStringLiteral("Your session has ended. Please sign in again."));
        break;
    }
}

// Reads and checks the whole body into writes before the store is touched, so one bad item refuses
// the push with nothing written. The reply also brings what others changed since the client's last
// version, which saves a separate pull.
void SyncApi::push(const HttpRequest &request, const QString &spaceId, HttpResponder &responder)
{
    const User user = requireUser(request);
    const Role role = requireMember(spaceId, user);
    const Json body = readBody(request, m_limits.maxPushBytes);
    const qint64 since
        = optionalInteger(body, "since", 0, std::numeric_limits<qint64>::max()).value_or(0);

    std::vector<RecordWrite> writes;
    // Reads one of the two groups, which map collection names to arrays. An absent or null group
    // counts as empty; upserts hold whole records, deletes bare ids.
    auto readGroup = [&](const char *groupKey, bool upserts) {
        const auto group = body.find(groupKey);
        if (group == body.end() || group->is_null())
            return;
        if (!group->is_object())
            throw RequestError(
                400, QString::fromLatin1(groupKey) + QStringLiteral(" must be an object."));
        for (const auto &[name, items] : group->items()) {
            const QString collection = QString::fromStdString(name);
            if (!isCollectionName(collection))
                throw RequestError(
                    400, QStringLiteral("Unknown collection: ") + collection.left(40));
            if (!items.is_array())
                throw RequestError(400,
                    QString::fromLatin1(groupKey) + u'.' + collection
                        + QStringLiteral(" must be an array."));
            for (const Json &item : items) {
                // Counts both groups together and runs before an item is added: with a limit of
                // 500, the 500th item is accepted and the 501st refused.
                if (static_cast<qint64>(writes.size()) >= m_limits.maxPushItems)
                    throw RequestError(413, QStringLiteral("Too many changes in one push."));
                if (upserts) {
                    const auto id = item.is_object() ? item.find("id") : item.end();
                    // The order of the tests matters: the iterator may be used only after the end
                    // test, and get_ref throws on a value that is not a string.
                    if (!item.is_object() || id == item.end() || !id->is_string()
                        || id->get_ref<const std::string &>().empty()
                        || id->get_ref<const std::string &>().size() > kMaxIdLength)
                        throw RequestError(400,
                            QStringLiteral("Every record in ") + collection
                                + QStringLiteral(" needs a text id."));
                    // The whole record is kept as JSON text, unknown fields included.
                    // syncReplyText later copies stored text straight into replies, so it has to
                    // be valid JSON, which dumpJson ensures.
                    writes.push_back({collection, QString::fromStdString(id->get<std::string>()),
                        QString::fromStdString(dumpJson(item))});
                } else {
                    if (!item.is_string() || item.get_ref<const std::string &>().empty()
                        || item.get_ref<const std::string &>().size() > kMaxIdLength)
                        throw RequestError(400,
                            QStringLiteral("The deletes of ") + collection
                                + QStringLiteral(" must be record ids."));
                    writes.push_back({collection, QString::fromStdString(item.get<std::string>()),
                        std::nullopt});
                }
            }
        }
    };
    // Upserts come first in writes. A record named in both groups gives two entries, the delete
    // being the later one.
    readGroup("upserts", true);
    readGroup("deletes", false);

    if (role == Role::Viewer) {
        // A viewer changes nothing. It gets the server's copies of everything it tried to
        // change (a delete where the server has none), so that its next snapshot matches the
        // server and it stops sending the same changes.
        QList<RecordState> copies;
        for (const RecordWrite &write : writes) {
            const auto stored = m_spaces.record(spaceId, write.collection, write.id);
            copies.append(
                stored ? *stored : RecordState {write.collection, write.id, std::nullopt, 0});
        }
        // The copies go in as extra because the server's records may be older than since, and the
        // plain list of changes would then leave them out.
        responder.bytes(200, "application/json", changesReply(spaceId, since, copies));
        return;
    }

    const auto result = m_spaces.applyWrites(spaceId, user.id, writes);
    // A push that changes nothing sends no notice, so other clients' watches are not woken for an
    // empty reply.
    if (result.changed)
        m_bus.publish(Notice {Notice::Kind::Changed, spaceId, QString(), result.version});
    // The records of this push are now exactly as the client has them.
    QSet<QString> pushed;
    // The client's since dates from before its push, so without this set its own records would
    // come straight back to it.
    for (const RecordWrite &write : writes)
        pushed.insert(recordKey(write.collection, write.id));
    responder.bytes(200, "application/json", changesReply(spaceId, since, {}, pushed));
}

// Serves both methods of the members route: DELETE removes a member, POST sets a role. Either way
// the reply is the member list as it stands afterwards.
void SyncApi::changeMember(const HttpRequest &request, const QString &spaceId,
    const QString &userId, HttpResponder &responder)
{
    const User user = requireUser(request);
    const Role role = requireMember(spaceId, user);
    MemberChange change;
    if (request.method == Method::Delete) {
        // Owners remove anyone; every member may leave.
        if (role != Role::Owner && userId != user.id)
            throw RequestError(403, QStringLiteral("Only owners manage members."));
        // Someone removed by an owner must not come back with the link they knew; a member who
        // leaves keeps the link valid for the others.
        change = m_spaces.removeMember(spaceId, userId, userId != user.id);
    } else {
        if (role != Role::Owner)
            throw RequestError(403, QStringLiteral("Only owners manage members."));
        const Json body = readBody(request, m_limits.maxJsonBytes);
        const auto newRole = roleFromText(requireText(body, "role", 20));
        if (!newRole)
            throw RequestError(400, QStringLiteral("role must be owner, editor or viewer."));
        change = m_spaces.setRole(spaceId, userId, *newRole);
    }
    // Both failures are handled before the notice, so a refused removal does not end the member's
    // watches.
    if (change == MemberChange::NotMember)
        throw RequestError(404, QStringLiteral("Not a member of this space."));
    if (change == MemberChange::LastOwner)
        throw RequestError(409, QStringLiteral("A space keeps at least one owner."));
    // Only a removal ends access, so a change of role leaves parked watches waiting.
    if (request.method == Method::Delete)
        m_bus.publish(Notice {Notice::Kind::Removed, spaceId, userId, 0});
    Json members = Json::array();
    for (const Member &member : m_spaces.members(spaceId))
        members.push_back(memberJson(member));
    responder.json(200, Json {{"members", std::move(members)}});
}

void SyncApi::uploadImage(
    const HttpRequest &request, const QString &spaceId, HttpResponder &responder)
{
    const User user = requireUser(request);
    if (requireMember(spaceId, user) == Role::Viewer)
        throw RequestError(403, QStringLiteral("Viewers cannot add images."));
    // Base64 turns 3 bytes into 4 characters, and 64 KiB are added for the other fields. For a
    // limit of 3,000,000 bytes that is 4,000,004 + 65,536 = 4,065,540.
    const Json body = readBody(request, (m_limits.maxImageBytes / 3 + 1) * 4 + 64LL * 1024);
    const QString id = requireText(body, "id", 64);
    const QString mime = requireText(body, "typ", 50);
    if (!isSha256Hex(id))
        throw RequestError(400,
            QStringLiteral("id must be the SHA-256 of the image as 64 "
                           "lower-case hexadecimal digits."));
    if (!isImageType(mime))
        throw RequestError(400, QStringLiteral("typ must be an image type."));
    // requireText gets no real length limit here, because the body size and decodeBase64 already
    // bound the text.
    const QByteArray bytes = decodeBase64(
        requireText(body, "data", std::numeric_limits<qsizetype>::max()), m_limits.maxImageBytes);
    // The id is the hash of the content, so an image cannot be stored under the id of a different
    // one. The hash is taken over the decoded bytes, not the base64 text.
    if (sha256Hex(bytes) != id)
        throw RequestError(400, QStringLiteral("The image does not match its id."));
    m_spaces.putImage(spaceId, id, mime, bytes);
    responder.json(200, Json {{"id", jsonText(id)}});
}

void SyncApi::downloadImage(const HttpRequest &request, const QString &spaceId, const QString &hash,
    HttpResponder &responder)
{
    const User user = requireUser(request);
    requireMember(spaceId, user);
    // A malformed hash is not looked up and gets the same 404 as an image the space does not have.
    const auto image = isSha256Hex(hash) ? m_spaces.image(spaceId, hash) : std::nullopt;
    if (!image)
        throw RequestError(404, QStringLiteral("Image not found."));
    // If a browser opens the picture as a page of its own, this header forbids it to load or run
    // anything from there.
    responder.bytes(200, image->mime.toLatin1(), image->data,
        {{"Content-Security-Policy", "default-src 'none'"}});
}

// Unlike uploadImage it takes no id from the client: setAvatar returns the hash, and the reply
// passes it on.
void SyncApi::uploadAvatar(const HttpRequest &request, HttpResponder &responder)
{
    const User user = requireUser(request);
    const Json body = readBody(request, (m_limits.maxAvatarBytes / 3 + 1) * 4 + 64LL * 1024);
    const QString mime = requireText(body, "typ", 50);
    if (!isImageType(mime))
        throw RequestError(400, QStringLiteral("typ must be an image type."));
    const QByteArray bytes = decodeBase64(
        requireText(body, "data", std::numeric_limits<qsizetype>::max()), m_limits.maxAvatarBytes);
    const QString hash = m_accounts.setAvatar(user.id, mime, bytes);
    responder.json(200, Json {{"avatar", jsonText(hash)}});
}

void SyncApi::downloadAvatar(
    const HttpRequest &request, const QString &userId, HttpResponder &responder)
{
    const User user = requireUser(request);
    // Pictures are shown to the people who share a space with their owner, to nobody else.
    const auto avatar = userId.size() <= kMaxIdLength && m_accounts.canSeeEachOther(user.id, userId)
        ? m_accounts.avatarOf(userId)
        : std::nullopt;
    // A picture the user may not see and one that does not exist give the same 404, so the reply
    // does not reveal which it was.
    if (!avatar)
        throw RequestError(404, QStringLiteral("No picture."));
    responder.bytes(200, avatar->mime.toLatin1(), avatar->data,
        {{"Content-Security-Policy", "default-src 'none'"}});
}

void SyncApi::feedback(const HttpRequest &request, HttpResponder &responder)
{
    // Feedback may come without an account; a token that is no longer valid makes it
    // anonymous rather than lost.
    std::optional<QString> userId;
    // The token is looked up directly, as requireUser would throw and the feedback would be lost.
    const QString token = request.bearerToken();
    if (!token.isEmpty()) {
        if (const auto user = m_accounts.userForToken(token))
            userId = user->id;
    }
    const Json body = readBody(request, m_limits.maxJsonBytes);
    // The limit of 10,000 applies before trimming. Text made up of spaces alone is empty
    // afterwards and is refused.
    const QString text = requireText(body, "text", 10'000).trimmed();
    if (text.isEmpty())
        throw RequestError(400, QStringLiteral("text must not be empty."));
    const bool reply = optionalBool(body, "reply", false);
    const QString version = optionalText(body, "version", QString(), 100);
    const QString platform = optionalText(body, "platform", QString(), 50);
    m_vendor.addFeedback(userId, text, reply, version, platform);
    responder.json(200, Json {{"ok", true}});
}

// Takes the event counts of one day. No token is read, so the counts are stored without a user.
// All entries are checked before addUsage is called, so one bad count rejects the whole report.
void SyncApi::usage(const HttpRequest &request, HttpResponder &responder)
{
    const Json body = readBody(request, m_limits.maxJsonBytes);
    const QString day = requireText(body, "day", 10);
    // The length test insists on leading zeros, and the parser refuses days that do not exist,
    // such as 2023-02-30.
    if (day.size() != 10 || !QDate::fromString(day, QStringLiteral("yyyy-MM-dd")).isValid())
        throw RequestError(400, QStringLiteral("day must be a date written YYYY-MM-DD."));
    const auto events = body.find("events");
    if (events == body.end() || !events->is_object())
        throw RequestError(400, QStringLiteral("events must be an object."));
    if (events->size() > 64)
        throw RequestError(400, QStringLiteral("events holds too many keys."));
    QList<std::pair<QString, qint64>> counts;
    for (const auto &[name, value] : events->items()) {
        if (name.empty() || name.size() > 100)
            throw RequestError(400, QStringLiteral("An event key is empty or too long."));
        // Stays at -1 for anything that is not a whole number, such as 1.5 or "3", and the test
        // below refuses all negative values at once. A count of 0 is accepted, as is
        // 1,000,000,000; one more is not.
        qint64 count = -1;
        // Tested first because is_number_integer is also true for unsigned values. The comparison
        // is made in uint64_t, before the value is narrowed to qint64.
        if (value.is_number_unsigned())
            count = value.get<uint64_t>() <= 1'000'000'000 ? value.get<qint64>() : -1;
        else if (value.is_number_integer())
            count = value.get<qint64>() <= 1'000'000'000 ? value.get<qint64>() : -1;
        if (count < 0)
            throw RequestError(400, QStringLiteral("Every event count must be a whole number."));
        counts.append({QString::fromStdString(name), count});
    }
    m_vendor.addUsage(day, counts);
    responder.json(200, Json {{"ok", true}});
}

} // namespace tav::server
