/*
 * Turns HTTP requests into storage jobs and their answers: handle() picks a method by path, the
 * method checks what it can at once and throws RequestError, and the rest runs on a storage
 * worker, mostly through onStorage(). Jobs capture copies and never this; completions touch the
 * members without a lock, so they must run on the thread that calls handle(). Changes leave as
 * notices, and handleNotice() uses such notices to release the long polls parked in m_watches.
 * Pulls and polls share their replies through a ReplyCache.
 */
#include "server/sync/sync_api.h"

#include "base/clock.h"
#include "base/picture_kind.h"
#include "server/accounts/account_store.h"
#include "server/accounts/crypto.h"
#include "server/accounts/email_address.h"
#include "server/accounts/login_guard.h"
#include "server/accounts/password_workers.h"
#include "server/accounts/token_memory.h"
#include "server/http/address_key.h"
#include "server/http/http_request.h"
#include "server/http/json_input.h"
#include "server/http/request_error.h"
#include "server/live/notice_bus.h"
#include "server/server_log.h"
#include "server/storage/database.h"
#include "server/storage/storage_workers.h"
#include "server/sync/push_reader.h"
#include "server/sync/reply_cache.h"
#include "server/sync/sync_reply.h"
#include "server/vendor/vendor_store.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QTimer>

#include <limits>
#include <map>

namespace tav::server {

namespace {

using Method = HttpRequest::Method;

// Bounds the space id in requireMember(), the user id in downloadAvatar() and the invite code in
// join(); a longer one does not reach the query there.
constexpr qsizetype kMaxIdLength = 200;
// Once m_dailyBytes holds this many keys, a new key makes limitDailyBytes() drop the entries of
// other days first.
constexpr qsizetype kMaxDailyEntries = 100'000;
// Pull replies kept to be shared, all spaces together.
constexpr qint64 kKeptReplyBytes = qint64 {64} * 1024 * 1024;

const QString kMethodNotAllowed = QStringLiteral("Method not allowed.");
const QString kNotMember = QStringLiteral("You are not a member of this space.");
const QString kSessionEnded = QStringLiteral("Your session has ended. Please sign in again.");
const QString kTooManyRequests = QStringLiteral("Too many requests. Please try again in a minute.");

// Throws 405 unless the method is listed. handle() calls it only after the path has matched, so a
// known path with a wrong method is told apart from an unknown path, for which handle() returns
// false.
void allow(const HttpRequest &request, std::initializer_list<Method> methods)
{
    for (Method m : methods) {
        if (request.method == m)
            return;
    }
    throw RequestError(405, kMethodNotAllowed);
}

// The newline keeps the two parts apart: "ab" with "c" and "a" with "bc" would otherwise give the
// same key. push() looks up keys made here in the heldBack set of applyWrites(), so both sides
// must join them the same way.
QString recordKey(const QString &collection, const QString &id)
{
    return collection + u'\n' + id;
}

// The picture types the application sends (its MIME rule for image files).
bool isImageType(const QString &mime)
{
    // Built once on first use, which the language guards, so several storage workers may call this
    // at the same time. The match is exact: "image/PNG" or a type with parameters is not in the
    // set.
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
    // Refuses by length before decoding, with some room for rounding. For maxBytes 300 the bound
    // is (100 + 1) * 4 + 4 = 408 characters, while 300 bytes encode to 400. As 306 bytes encode to
    // exactly 408 and pass here, the decoded size is checked again below.
    if (text.size() > (maxBytes / 3 + 1) * 4 + 4)
        throw RequestError(413, QStringLiteral("The picture is too large."));
    // Without the abort flag Qt skips characters outside the alphabet and would return bytes that
    // the client did not send.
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

// The decoded bytes of a picture upload must be a picture of a kind the application shows,
// whatever type the request names.
void requirePicture(const QByteArray &bytes)
{
    if (pictureKind(bytes).isEmpty())
        throw RequestError(
            400, QStringLiteral("The file is not a PNG, JPEG, GIF, WebP, BMP or HEIC picture."));
}

// A picture upload's body, read on a storage worker.
Json pictureBody(const QByteArray &body, qint64 maxBytes)
{
    // The bound is the length of the base64 text plus 64 KiB for the JSON around it: for 3 MiB it
    // is (1048576 + 1) * 4 + 65536 = 4259844 bytes. It keeps an oversized body away from the
    // parser; decodeBase64() later holds the picture itself to maxBytes.
    if (body.size() > (maxBytes / 3 + 1) * 4 + 64LL * 1024)
        throw RequestError(413, QStringLiteral("The request is too large."));
    return parseJsonObject(body, kPictureJson);
}

Json userJson(const User &user)
{
    Json json = Json::object();
    json["id"] = jsonText(user.id);
    json["name"] = jsonText(user.name);
    json["email"] = jsonText(user.email);
    return json;
}

// A member without a picture gets no avatar key at all, rather than a null one.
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

// Belongs inside a storage job, because it queries the members of the space it writes. The role is
// left out when none is given. The invite code goes in only when the caller asks for it:
// listSpaces() does so for owners, and join() does so for the user who has just sent that code.
Json spaceJson(Storage &storage, const Space &space, std::optional<Role> role, bool withInviteCode)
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
    for (const Member &member : storage.spaces.members(space.id))
        members.push_back(memberJson(member));
    json["members"] = std::move(members);
    return json;
}

// The account of the request's token; 401 without one.
User requireUser(Storage &storage, const QString &token)
{
    // A missing token and an unknown one both give 401 and differ only in the text. Each job that
    // needs an account calls this first, so that its later steps can rely on the user.
    if (token.isEmpty())
        throw RequestError(401, QStringLiteral("Not signed in."));
    auto user = storage.accounts.userForToken(token);
    if (!user)
        throw RequestError(401, kSessionEnded);
    return *user;
}

// Returns the role, so that a caller which needs more than membership can test it without a second
// query. An over-long id counts as no role and skips the query.
Role requireMember(Storage &storage, const QString &spaceId, const User &user)
{
    // Unknown spaces and spaces of others get the same answer, so that ids cannot be probed.
    const auto role
        = spaceId.size() <= kMaxIdLength ? storage.spaces.roleOf(spaceId, user.id) : std::nullopt;
    if (!role)
        throw RequestError(403, kNotMember);
    return *role;
}

// Marks an answer as given to a known account. onStorage() reads userId to note the address and
// the token, and watch() reads it to tie a parked poll to its account, so a job that leaves this
// out loses both.
Answer signedIn(Answer answer, const User &user)
{
    answer.userId = user.id;
    return answer;
}

// For a body that is JSON text already, such as a kept reply; it goes out without being parsed or
// written again.
Answer replyBytes(QByteArray body)
{
    return Answer::bytes(200, "application/json", std::move(body));
}

} // namespace

namespace {

// A client ahead of the server (the server's data was restored from an older backup) would
// never hear of anything again; it gets the whole space instead.
qint64 effectiveSince(qint64 since, qint64 version)
{
    // With since 50 and version 30 this gives 0, the start of the space. With since 30 it stays
    // 30, and the callers then find no range to send.
    return since > version ? 0 : since;
}

QByteArray replyAt(SpaceStore &spaces, const QString &spaceId, qint64 from, qint64 version)
{
    QList<RecordState> states;
    // When from equals version there is no range to ask for, so the query is skipped and the reply
    // has no records.
    if (from < version)
        states = spaces.changesBetween(spaceId, from, version);
    return syncReplyText(version, states);
}

} // namespace

// The version is read first and serves both as the upper bound of the query and as part of the
// cache key, so that a kept reply matches the key it is found by even if the space is written to
// meanwhile. A client that is up to date is answered without the cache. On a miss the calling
// worker builds the reply; if another worker is already building it, get() blocks this one until
// that ends.
QByteArray sharedChangesReply(
    ReplyCache &replies, SpaceStore &spaces, const QString &spaceId, qint64 since)
{
    const qint64 version = spaces.version(spaceId);
    const qint64 from = effectiveSince(since, version);
    if (from >= version)
        return syncReplyText(version, {});
    return replies.get(
        spaceId, from, version, [&] { return replyAt(spaces, spaceId, from, version); });
}

// Makes the reply for one pushing client and does not go through the cache, as skip and extra
// belong to that client alone. Changes named in skip are dropped. States in extra replace a change
// with the same key or are added at the end, even if skip named them.
QByteArray changesReply(SpaceStore &spaces, const QString &spaceId, qint64 since,
    const QList<RecordState> &extra, const QSet<QString> &skip)
{
    const qint64 version = spaces.version(spaceId);
    const qint64 from = effectiveSince(since, version);
    if (skip.isEmpty() && extra.isEmpty())
        return replyAt(spaces, spaceId, from, version);
    QList<RecordState> states;
    if (from < version)
        states = spaces.changesBetween(spaceId, from, version);
    QList<RecordState> out;
    out.reserve(states.size() + extra.size());
    // Maps a record key to its place in out. With changes A and B, skip {A} and extra {B2 for B,
    // C}, the first loop leaves out = [B] with B at 0; the second writes B2 over place 0 and
    // appends C. A key that comes twice in extra overwrites its earlier copy instead of adding
    // another.
    QHash<QString, qsizetype> index;
    for (RecordState &state : states) {
        // Made before the move below, after which the texts in state can no longer be relied on.
        const QString key = recordKey(state.collection, state.id);
        if (skip.contains(key))
            continue;
        index.insert(key, out.size());
        out.append(std::move(state));
    }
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

// The reply cache is held by a shared pointer, since pull(), watch() and answerWatches() hand
// copies of that pointer to their storage jobs; a job that is still running keeps the cache alive
// whatever happens to this object.
SyncApi::SyncApi(StorageWorkers &storage, NoticeBus &bus, PasswordWorkers &passwords,
    LoginGuard &logins, TokenMemory &tokens, const Clock &clock, const SyncLimits &limits,
    QObject *parent)
    : QObject(parent)
    , m_storage(storage)
    , m_bus(bus)
    , m_passwords(passwords)
    , m_logins(logins)
    , m_tokens(tokens)
    , m_clock(clock)
    , m_rates(clock)
    , m_limits(limits)
    , m_watches([this](PendingWatch &watch) {
        // A poll that m_watches hands back by itself goes through answerWatches() like the others.
        // It is moved in with push_back because a braced list would copy it, and the poll carries
        // its responder.
        std::vector<PendingWatch> one;
        one.push_back(std::move(watch));
        answerWatches(std::move(one));
    })
    , m_replies(std::make_shared<ReplyCache>(kKeptReplyBytes))
{ }

SyncApi::~SyncApi() = default;

// Returns false for a path it does not know and leaves that answer to the caller. For a known path
// it throws RequestError on a wrong method or on input that a method refuses at once. True means
// that the request was answered or that its responder was passed on to be answered later.
bool SyncApi::handle(const HttpRequest &request, HttpResponder &responder)
{
    QStringList path = request.segments;
    // The prefix is optional: sync/health and health arrive at the same branch.
    if (!path.isEmpty() && path.first() == QLatin1String("sync"))
        path.removeFirst();
    const qsizetype n = path.size();
    if (n == 0)
        return false;
    const QString &first = path[0];

    if (n == 1 && first == QLatin1String("health")) {
        allow(request, {Method::Get});
        health(request, responder);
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
        // Three-part paths of the form spaces/{id}/{action}. The path spaces/join has two parts
        // and is matched above, so "join" is not taken for a space id.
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

// Runs work on a storage worker and then does the follow-up of its answer: it notes the address
// and token of a signed-in user, publishes the notices the job collected and calls then. orderKey
// names the queue for the job; push() and changeMember() give the space id, the others an empty
// key. Address and token are copied out now, because the request need not live until the
// completion.
void SyncApi::onStorage(const HttpRequest &request, const SharedResponder &responder,
    const QString &orderKey, std::function<Answer(Storage &)> work,
    std::function<void(Answer &)> then)
{
    answerFromStorage(
        m_storage, responder, orderKey, std::move(work),
        [this, address = addressKey(request.clientAddress), token = request.bearerToken(),
            then = std::move(then)](Answer &answer) {
            // Jobs given to onStorage() set userId through signedIn(), after requireUser() has
            // accepted the token, so neither the address nor the token is noted on the strength of
            // the request alone.
            if (!answer.userId.isEmpty()) {
                m_logins.noteTrusted(address);
                m_tokens.note(token);
            }
            // A job has no access to m_bus and can only collect its notices in the answer; they go
            // out here, once its work is done.
            for (const Notice &notice : answer.notices)
                m_bus.publish(notice);
            if (then)
                then(answer);
        },
        isAnonymous(request));
}

// Decides the lane of a job before any query has been made. A valid token that was not noted yet
// counts as anonymous; onStorage() notes it with the first signed-in answer, and later requests
// can then use the other lane.
bool SyncApi::isAnonymous(const HttpRequest &request) const
{
    return !m_tokens.knows(request.bearerToken());
}

// For use outside storage jobs, as it needs this object; a job captures m_bus.origin() beforehand
// and fills in its own Notice.
Notice SyncApi::notice(
    Notice::Kind kind, const QString &spaceId, const QString &userId, qint64 version) const
{
    Notice notice {kind, spaceId, userId, version, m_bus.origin()};
    return notice;
}

// The size is checked before the parse, so an oversized body costs no parsing. This is for the
// small JSON bodies; pushes and pictures have readers of their own, which run on a storage worker.
Json SyncApi::readBody(const HttpRequest &request, qint64 limit)
{
    if (request.body.size() > limit)
        throw RequestError(413, QStringLiteral("The request is too large."));
    return parseJsonObject(request.body);
}

// A missing since means 0, the whole space. An empty value, a fraction, a negative number or one
// too large for 64 bits is refused with 400 rather than read as 0.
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

// Takes one request from the allowance of key, or throws 429 with the time to wait in Retry-After.
// The allowance is used even if the request fails later, which is why callers do this before they
// read the body. A key begins with its purpose and a newline, which keeps the allowances of one
// address apart; registerAccount() and login() share the one named "auth".
void SyncApi::limit(const QString &key, const RateLimit &rate, const QString &text)
{
    if (!m_rates.take(key, rate))
        throw RequestError(
            429, text, {{"Retry-After", QByteArray::number(m_rates.retryAfterSeconds(key, rate))}});
}

void SyncApi::limitDailyBytes(const QString &key, qint64 bytes, qint64 budget)
{
    // Whole UTC days since the epoch: 86399999 ms gives 0 and 86400000 ms gives 1. A budget
    // therefore starts afresh at midnight UTC, not 24 hours after its first use.
    const qint64 day = static_cast<qint64>(m_clock.now().millisecondsSinceEpoch()) / 86'400'000;
    // Runs only when a new key arrives at the threshold. Entries of today stay, since dropping one
    // would give its key a second budget for the same day.
    if (m_dailyBytes.size() >= kMaxDailyEntries && !m_dailyBytes.contains(key)) {
        for (auto it = m_dailyBytes.begin(); it != m_dailyBytes.end();)
            it = it->day != day ? m_dailyBytes.erase(it) : ++it;
    }
    DailyBytes &entry = m_dailyBytes[key];
    if (entry.day != day)
        entry = DailyBytes {day, 0};
    // The budget may be used up exactly: with 1000 allowed and 900 used, 100 more bytes pass and
    // 101 are refused. A refusal adds nothing to the count, so a smaller request can still fit
    // afterwards.
    if (entry.bytes + bytes > budget)
        throw RequestError(429,
            QStringLiteral("Too much from your network today. Please try again tomorrow."),
            {{"Retry-After", "3600"}});
    entry.bytes += bytes;
}

void SyncApi::health(const HttpRequest &, HttpResponder &responder)
{
    probeHealth(share(responder));
}

// Answers at once while sinceLastSuccess() is from 0 to 999; a negative value leads to a probe
// like a large one. Otherwise the requests collect in m_healthWaiting, and a single query answers
// them together, so that frequent health checks do not add a job each.
void SyncApi::probeHealth(const SharedResponder &responder)
{
    const qint64 since = m_storage.sinceLastSuccess();
    if (since >= 0 && since < 1000) {
        responder->json(200, Json {{"ok", true}});
        return;
    }
    // Added before the submit, so that the completion finds this request. A size above 1 means
    // that an earlier request has started the probe, and its completion will answer this one too.
    m_healthWaiting.push_back(responder);
    if (m_healthWaiting.size() > 1)
        return; // a probe is on its way
    // In the lane of the signed-in, so that it tells whether they are served.
    const bool started = m_storage.submit(
        QString(), [](Storage &storage) { storage.db.select(QStringLiteral("SELECT 1")); },
        [this](std::exception_ptr error) {
            if (error) {
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception &e) {
                    serverError(QStringLiteral("Datenbank nicht erreichbar: ")
                        + QString::fromStdString(e.what()));
                }
            }
            // The list is emptied before anyone is answered, so that a health request which comes
            // in from here on starts a probe of its own.
            const std::vector<SharedResponder> waiting = std::move(m_healthWaiting);
            m_healthWaiting.clear();
            for (const SharedResponder &r : waiting) {
                if (!error)
                    r->json(200, Json {{"ok", true}});
                else
                    r->error(503, QStringLiteral("The server cannot reach its database."));
            }
        });
    if (!started) {
        // A refused submit must empty the list as well: an entry left behind would make each later
        // request take it that a probe is on its way, and none of them would be answered.
        const std::vector<SharedResponder> waiting = std::move(m_healthWaiting);
        m_healthWaiting.clear();
        for (const SharedResponder &r : waiting)
            r->error(503, QStringLiteral("The server is busy. Please try again shortly."),
                {{"Retry-After", "2"}});
    }
}

// Works in three stages after the checks: a storage job looks for the email and reads the hash
// cost, a password worker makes the hash, and a second storage job creates the account. The slow
// hashing thus holds no storage worker, and it is skipped when the email is already taken.
void SyncApi::registerAccount(const HttpRequest &request, HttpResponder &responder)
{
    const QString address = addressKey(request.clientAddress);
    limit(QStringLiteral("auth\n") + address, m_limits.authPerAddress,
        QStringLiteral("Too many sign-in attempts from your network. Please try again in a "
                       "minute."));
    const Json body = readBody(request, m_limits.maxJsonBytes);
    const QString email = requireText(body, "email", 254).trimmed();
    const QString name = optionalText(body, "name", QString(), 200).trimmed();
    const QString password = requireText(body, "password", 1024);
    const QString terms = optionalText(body, "termsVersion", QString(), 50);
    if (!isValidEmailAddress(email))
        throw RequestError(400, QStringLiteral("That email address does not look right."));
    // The password is taken as sent, without trimming. size() counts UTF-16 units, so a character
    // outside the basic plane counts as two of the eight.
    if (password.size() < 8)
        throw RequestError(400, QStringLiteral("Use at least 8 characters for your password."));
    const QString taken = QStringLiteral("This email already has an account. Sign in instead.");
    const SharedResponder pending = share(responder);
    struct Outcome
    {
        HashCost cost = HashCost::Normal;
        QString hash;
    };
    // Carries the cost from the first job to the hashing, and the hash from there to the last job.
    // The stages run one after the other, so it needs no lock.
    auto outcome = std::make_shared<Outcome>();
    const bool started = runStorage<bool>(
        m_storage, QString(),
        [email, outcome](Storage &storage) {
            outcome->cost = storage.accounts.hashCost();
            return storage.accounts.userByEmail(email).has_value();
        },
        [this, pending, outcome, address, email, name, terms, taken, password](bool &exists) {
            if (exists) {
                pending->error(409, taken);
                return;
            }
            // Registrations have no account id to be grouped by yet, so they share one fixed key
            // and take turns under it as the sign-ins of a single account do in checkLogin().
            offloadPasswordWork(
                m_passwords, pending,
                [outcome, password] { outcome->hash = hashPassword(password, outcome->cost); },
                [this, pending, outcome, address, email, name, terms, taken](HttpResponder &) {
                    answerFromStorage(
                        m_storage, pending, QString(),
                        [outcome, email, name, terms, taken](Storage &storage) {
                            // The email was free at the first look, but another registration may
                            // have taken it during the hashing. createUser() then gives no user,
                            // and the client gets the same 409 as if it had been found earlier.
                            const auto user
                                = storage.accounts.createUser(email, name, outcome->hash, terms);
                            if (!user)
                                throw RequestError(409, taken);
                            serverInfo(QStringLiteral("Konto angelegt: ") + user->id);
                            return signedIn(
                                Answer::json(200,
                                    Json {
                                        {"token", jsonText(storage.accounts.issueToken(user->id))},
                                        {"user", userJson(*user)}}),
                                *user);
                        },
                        [this, address, email](Answer &answer) {
                            // The status is tested because an answer other than 200 has created no
                            // account and must not count as a successful sign-in.
                            if (answer.status == 200)
                                m_logins.noteSuccess(AccountStore::emailKey(email), address);
                        },
                        true);
                },
                m_logins.isTrusted(address), QStringLiteral("\nregister"));
        },
        [pending](std::exception_ptr error) {
            const Answer answer = answerForError(error);
            pending->bytes(answer.status, answer.mimeType, answer.body, answer.headers);
        },
        StorageWorkers::Lane::Anonymous);
    if (!started)
        pending->error(503, QStringLiteral("The server is busy. Please try again shortly."),
            {{"Retry-After", "2"}});
}

// Checks in order of cost: the allowance of the address, the body, then the login guard, and only
// after these the database and the password hashing. The guard can refuse, delay or admit at once.
// A delayed sign-in waits in a timer, not on a worker, and is not put to the guard a second time.
void SyncApi::login(const HttpRequest &request, HttpResponder &responder)
{
    const QString address = addressKey(request.clientAddress);
    limit(QStringLiteral("auth\n") + address, m_limits.authPerAddress,
        QStringLiteral("Too many sign-in attempts from your network. Please try again in a "
                       "minute."));
    const Json body = readBody(request, m_limits.maxJsonBytes);
    const QString email = requireText(body, "email", 254);
    const QString password = requireText(body, "password", 1024);
    const LoginGuard::Decision decision = m_logins.admit(AccountStore::emailKey(email), address);
    if (decision.refused)
        throw RequestError(429,
            QStringLiteral("Too many sign-in attempts. Please try again in a few minutes."),
            {{"Retry-After", QByteArray::number(decision.retryAfterSeconds)}});
    const SharedResponder pending = share(responder);
    if (decision.waitMs <= 0) {
        checkLogin(address, email, password, pending);
        return;
    }
    // Sign-ins of an account under attack are spaced out: this one waits for its turn.
    QTimer::singleShot(decision.waitMs, this, [this, address, email, password, pending] {
        // A client that hung up during the wait costs no query and no hashing. The timer has this
        // object as its context, so Qt drops the call if the object is destroyed first.
        if (pending->isOpen())
            checkLogin(address, email, password, pending);
    });
}

// One storage job reads the credentials, a password worker checks the password, and another
// storage job issues the token. The guard learns the outcome here, under the same emailKey() that
// login() asked it about; without this its decisions would rest on no results.
void SyncApi::checkLogin(const QString &address, const QString &email, const QString &password,
    const SharedResponder &pending)
{
    const QString key = AccountStore::emailKey(email);
    // Written by the password worker and read in the completion that follows it; shared because
    // the two lambdas live independently of each other.
    auto right = std::make_shared<bool>(false);
    const bool started = runStorage<AccountStore::Credentials>(
        m_storage, QString(),
        [email](Storage &storage) { return storage.accounts.credentials(email); },
        [this, pending, address, key, password, right](AccountStore::Credentials &credentials) {
            // The password work runs even when no account was found; the missing user is tested
            // only afterwards. Both cases count as a failure for the guard and get the same text,
            // so the answer does not say which of the two was wrong.
            offloadPasswordWork(
                m_passwords, pending,
                [right, password, hash = credentials.passwordHash] {
                    *right = verifyPassword(password, hash);
                },
                [this, pending, address, key, right, user = credentials.user](HttpResponder &) {
                    if (!user || !*right) {
                        m_logins.noteFailure(key, address);
                        // The application recognises a refused sign-in by the word "wrong".
                        throw RequestError(403, QStringLiteral("Wrong email or password."));
                    }
                    m_logins.noteSuccess(key, address);
                    answerFromStorage(m_storage, pending, QString(), [user](Storage &storage) {
                        return signedIn(
                            Answer::json(200,
                                Json {{"token", jsonText(storage.accounts.issueToken(user->id))},
                                    {"user", userJson(*user)}}),
                            *user);
                    });
                },
                // Sign-ins share the hashing by account; e-mails without one share one turn.
                m_logins.isTrusted(address),
                credentials.user ? credentials.user->id : QStringLiteral("\nunknown"));
        },
        [pending](std::exception_ptr error) {
            const Answer answer = answerForError(error);
            pending->bytes(answer.status, answer.mimeType, answer.body, answer.headers);
        },
        // An address that signed in lately is not queued behind a flood of strangers' sign-ins.
        m_logins.isTrusted(address) ? StorageWorkers::Lane::SignedIn
                                    : StorageWorkers::Lane::Anonymous);
    if (!started)
        pending->error(503, QStringLiteral("The server is busy. Please try again shortly."),
            {{"Retry-After", "2"}});
}

// Needs the password as well as a valid token. The first job turns the token into the account and
// its hash, a password worker checks the password, and a second job deletes. Because the hashing
// lies between two jobs, onStorage() does not fit; this method picks the lane and publishes the
// notice itself.
void SyncApi::deleteAccount(const HttpRequest &request, HttpResponder &responder)
{
    const QString token = request.bearerToken();
    const Json body = readBody(request, m_limits.maxJsonBytes);
    const QString password = requireText(body, "password", 1024);
    const SharedResponder pending = share(responder);
    const QString address = addressKey(request.clientAddress);
    struct Found
    {
        User user;
        QString hash;
    };
    auto right = std::make_shared<bool>(false);
    const bool started = runStorage<Found>(
        m_storage, QString(),
        [token](Storage &storage) {
            const User user = requireUser(storage, token);
            return Found {user, storage.accounts.passwordHash(user.id)};
        },
        [this, pending, right, password, address](Found &found) {
            // An empty stored hash counts as a wrong password and is not handed to
            // verifyPassword().
            offloadPasswordWork(
                m_passwords, pending,
                [right, password, hash = found.hash] {
                    *right = !hash.isEmpty() && verifyPassword(password, hash);
                },
                [this, pending, right, user = found.user](HttpResponder &) {
                    if (!*right)
                        throw RequestError(403, QStringLiteral("Wrong password."));
                    const Notice gone = notice(Notice::Kind::UserDeleted, QString(), user.id);
                    answerFromStorage(
                        m_storage, pending, QString(),
                        [user, gone](Storage &storage) {
                            // The deletion comes before the announcement, so if it throws, nothing
                            // is announced. The answer does not go through signedIn(), as there is
                            // no account left to tie it to.
                            storage.accounts.deleteUser(user.id);
                            serverInfo(QStringLiteral("Konto gelöscht: ") + user.id);
                            NoticeBus::announce(storage.db, gone);
                            Answer answer = Answer::json(200, Json {{"ok", true}});
                            answer.notices.push_back(gone);
                            return answer;
                        },
                        [this](Answer &answer) {
                            // onStorage() does this for its own jobs; a direct call of
                            // answerFromStorage() has to bring its own publishing.
                            for (const Notice &n : answer.notices)
                                m_bus.publish(n);
                        });
                },
                m_logins.isTrusted(address), found.user.id);
        },
        [pending](std::exception_ptr error) {
            const Answer answer = answerForError(error);
            pending->bytes(answer.status, answer.mimeType, answer.body, answer.headers);
        },
        isAnonymous(request) ? StorageWorkers::Lane::Anonymous : StorageWorkers::Lane::SignedIn);
    if (!started)
        pending->error(503, QStringLiteral("The server is busy. Please try again shortly."),
            {{"Retry-After", "2"}});
}

void SyncApi::listSpaces(const HttpRequest &request, HttpResponder &responder)
{
    onStorage(
        request, share(responder), QString(), [token = request.bearerToken()](Storage &storage) {
            const User user = requireUser(storage, token);
            Json spaces = Json::array();
            // Members who are not owners get the space without its invite code. spaceJson() asks
            // for the members once per space, so the number of queries grows with the number of
            // spaces.
            for (const auto &[space, role] : storage.spaces.spacesOf(user.id))
                spaces.push_back(spaceJson(storage, space, role, role == Role::Owner));
            return signedIn(Answer::json(200, Json {{"spaces", std::move(spaces)}}), user);
        });
}

// Counts each attempt twice, by address and by token, before the body is read and before the token
// is verified. The request without a token is refused first, since the second count would have
// nothing to go by.
void SyncApi::join(const HttpRequest &request, HttpResponder &responder)
{
    const QString token = request.bearerToken();
    if (token.isEmpty())
        throw RequestError(401, QStringLiteral("Not signed in."));
    // Invite codes are guessed at no faster than a person types them.
    limit(QStringLiteral("join\n") + addressKey(request.clientAddress), m_limits.joinPerAddress,
        kTooManyRequests);
    // The token enters the key as its SHA-256, so the rate counters do not hold the token itself.
    limit(QStringLiteral("join-token\n") + sha256Hex(token.toUtf8()), m_limits.joinPerAccount,
        kTooManyRequests);
    const Json body = readBody(request, m_limits.maxJsonBytes);
    // Lower-cased so that a code typed in capitals still matches, which needs the stored codes to
    // be lower case. Trimming can leave nothing of a text made of spaces, hence the test for an
    // empty code afterwards.
    const QString code = requireText(body, "code", kMaxIdLength).trimmed().toLower();
    if (code.isEmpty())
        throw RequestError(400, QStringLiteral("That link looks empty."));
    onStorage(request, share(responder), QString(),
        [token, code, origin = m_bus.origin()](Storage &storage) {
            const User user = requireUser(storage, token);
            const auto space = storage.spaces.spaceByInviteCode(code);
            if (!space)
                throw RequestError(404, QStringLiteral("This invite link is not valid."));
            // space was read before the member was added, so its own fields are as of then, while
            // spaceJson() reads the member list afresh and includes the newcomer. The role in the
            // answer is the one addMember() returns, not necessarily the joinRole passed in.
            const Role role = storage.spaces.addMember(space->id, user.id, space->joinRole);
            Answer answer = signedIn(
                Answer::json(200, Json {{"space", spaceJson(storage, *space, role, true)}}), user);
            const Notice joined {Notice::Kind::Joined, space->id, user.id, 0, origin};
            NoticeBus::announce(storage.db, joined);
            answer.notices.push_back(joined);
            return answer;
        });
}

// Lets pulls of the same range share the work. The job claims the reply and then takes a kept one,
// makes and stores it, or learns that it is being made elsewhere. In the last case the request is
// parked in m_parkedPulls without holding a worker. A pull that made a reply passes it, in its
// completion, to the requests parked under the same key.
void SyncApi::pull(const HttpRequest &request, const QString &spaceId, HttpResponder &responder)
{
    const qint64 since = readSince(request);
    const SharedResponder pending = share(responder);
    // The reply this pull made for others too, or waits for.
    struct Shared
    {
        QString spaceId;
        qint64 from = 0;
        qint64 version = 0;
        bool built = false;
        bool waits = false;
        QString key() const
        {
            // The same three parts that identify a reply in the cache: space "s" from 3 to 8 gives
            // "s", "3" and "8", separated by newlines.
            return spaceId + u'\n' + QString::number(from) + u'\n' + QString::number(version);
        }
    };
    // Filled in by the job and read by its completion, which could not tell otherwise what range
    // was claimed and with what result.
    auto shared = std::make_shared<Shared>();
    shared->spaceId = spaceId;
    onStorage(
        request, pending, QString(),
        [token = request.bearerToken(), spaceId, since, replies = m_replies, shared](
            Storage &storage) {
            const User user = requireUser(storage, token);
            requireMember(storage, spaceId, user);
            const qint64 version = storage.spaces.version(spaceId);
            const qint64 from = effectiveSince(since, version);
            if (from >= version)
                return signedIn(replyBytes(syncReplyText(version, {})), user);
            shared->from = from;
            shared->version = version;
            QByteArray body;
            // Membership was checked above. A kept reply is the same for each member of the space,
            // so from here on it can be handed out without looking at who asks.
            switch (replies->claim(spaceId, from, version, &body)) {
            case ReplyCache::Claim::Ready:
                return signedIn(replyBytes(body), user);
            case ReplyCache::Claim::Building: {
                // Another pull makes it; this one waits for it without holding a worker.
                shared->waits = true;
                Answer wait;
                wait.status = 0;
                return signedIn(wait, user);
            }
            case ReplyCache::Claim::Mine:
                break;
            }
            // Set before the build, so that the completion serves the parked pulls after a failure
            // too. The error is returned as an answer, not thrown on, so that they receive the
            // same one. abandon() has to come first, or later pulls would find the entry still
            // marked as building.
            shared->built = true;
            try {
                body = replyAt(storage.spaces, spaceId, from, version);
            } catch (...) {
                replies->abandon(spaceId, from, version);
                return answerForError(std::current_exception());
            }
            replies->store(spaceId, from, version, body);
            return signedIn(replyBytes(body), user);
        },
        [this, pending, shared](Answer &answer) {
            const QString key = shared->key();
            if (shared->waits) {
                // Things may have moved on since the job looked: if the reply is ready by now, it
                // is sent from here. If it is still being built, the request is parked under its
                // key and the status stays 0, which means that there is no answer yet.
                if (const auto body
                    = m_replies->peek(shared->spaceId, shared->from, shared->version)) {
                    answer.status = 200;
                    answer.body = *body;
                } else if (m_replies->isBuilding(shared->spaceId, shared->from, shared->version)) {
                    m_parkedPulls[key].push_back(share(*pending));
                } else {
                    // The pull that made it failed.
                    answer = Answer::error(503,
                        QStringLiteral("The server is busy. Please try again shortly."),
                        {{"Retry-After", "2"}});
                }
                return;
            }
            if (shared->built) {
                // take() removes the parked requests as it hands them over, so a later completion
                // cannot answer them again. They passed requireMember() in their own jobs and need
                // no further check.
                for (const SharedResponder &waiting : m_parkedPulls.take(key))
                    waiting->bytes(answer.status, answer.mimeType, answer.body, answer.headers);
            }
        });
}

// A long poll. It is answered at once when the version of the space differs from since, in either
// direction; a since above the version gets the whole space by way of effectiveSince(). Only when
// both are equal does the request stay open, parked in m_watches.
void SyncApi::watch(const HttpRequest &request, const QString &spaceId, HttpResponder &responder)
{
    const qint64 since = readSince(request);
    const SharedResponder pending = share(responder);
    onStorage(
        request, pending, QString(),
        [token = request.bearerToken(), spaceId, since, replies = m_replies](Storage &storage) {
            const User user = requireUser(storage, token);
            requireMember(storage, spaceId, user);
            if (storage.spaces.version(spaceId) != since)
                return signedIn(
                    replyBytes(sharedChangesReply(*replies, storage.spaces, spaceId, since)), user);
            Answer wait;
            wait.status = 0; // nothing new: the poll waits
            return signedIn(wait, user);
        },
        [this, pending, spaceId, since](Answer &answer) {
            // A status other than 0 is a finished answer, errors included, and needs nothing more
            // from here.
            if (answer.status != 0)
                return;
            // Moves the responder out of pending, so that the poll is now the one to answer the
            // client. answer.userId records whose poll it is, for the check of membership when it
            // is released.
            PendingWatch watch {spaceId, answer.userId, since, std::move(*pending)};
            // A change made while the poll was checked may have been announced already.
            if (m_versions.value(spaceId, -1) > since) {
                // Say the job saw version 7 equal to since 7, then a push made it 8 and
                // handleNotice() ran before this completion: it found no poll to release, and
                // parked now, the poll would miss that change. m_versions holds 8, so it is
                // answered here. A space without an entry gives -1, which is below any since, and
                // its poll is parked.
                std::vector<PendingWatch> now;
                now.push_back(std::move(watch));
                answerWatches(std::move(now));
                return;
            }
            m_watches.add(std::move(watch), m_limits.watchTimeoutMs);
        });
}

// Takes over the polls and answers them in one of three ways: from the job's reply, with the job's
// error, or with 503 when the job could not be started. Polls (A, 5), (A, 5), (A, 7) and (B, 5)
// make three groups and so three jobs. A poll released without a change gets a reply that has the
// version and no records.
void SyncApi::answerWatches(std::vector<PendingWatch> watches)
{
    // One reply per space and version; a poll whose account left the space meanwhile gets 403.
    std::map<std::pair<QString, qint64>, std::vector<PendingWatch>> groups;
    for (PendingWatch &watch : watches)
        groups[{watch.spaceId, watch.since}].push_back(std::move(watch));
    for (auto &[key, group] : groups) {
        struct Reply
        {
            QByteArray body;
            QSet<QString> members;
        };
        // The result handler, the error handler and the refused start each need the group, so it
        // is shared among them instead of being moved into one.
        auto waiting = std::make_shared<std::vector<PendingWatch>>(std::move(group));
        auto answerAll = [waiting](const std::function<void(PendingWatch &)> &answer) {
            for (PendingWatch &watch : *waiting)
                answer(watch);
        };
        const bool started = runStorage<Reply>(
            m_storage, QString(),
            [spaceId = key.first, since = key.second, replies = m_replies](Storage &storage) {
                Reply reply;
                // Read anew together with the reply, because membership was last checked when the
                // poll came in and that can be a while ago. One list serves the whole group.
                for (const Member &member : storage.spaces.members(spaceId))
                    reply.members.insert(member.userId);
                reply.body = sharedChangesReply(*replies, storage.spaces, spaceId, since);
                return reply;
            },
            [answerAll](Reply &reply) {
                answerAll([&reply](PendingWatch &watch) {
                    if (reply.members.contains(watch.userId))
                        watch.responder.bytes(200, "application/json", reply.body);
                    else
                        watch.responder.error(403, kNotMember);
                });
            },
            [answerAll](std::exception_ptr error) {
                const Answer answer = answerForError(error);
                answerAll([&answer](PendingWatch &watch) {
                    watch.responder.bytes(
                        answer.status, answer.mimeType, answer.body, answer.headers);
                });
            });
        if (!started) {
            answerAll([](PendingWatch &watch) {
                watch.responder.error(503,
                    QStringLiteral("The server is busy. Please try again shortly."),
                    {{"Retry-After", "2"}});
            });
        }
    }
}

// Brings the parked polls in line with a notice. They are taken by space after a change, by space
// and user after a removal, and by user alone after an account was deleted. Polls still being
// checked by their job are not in m_watches yet and are not reached from here.
void SyncApi::handleNotice(const Notice &notice)
{
    switch (notice.kind) {
    case Notice::Kind::Changed: {
        // Recorded even if no poll is parked, for the completion in watch() to compare with. The
        // maximum keeps a notice that arrives late from lowering the value: 9 followed by 8 leaves
        // 9.
        qint64 &known = m_versions[notice.spaceId];
        known = std::max(known, notice.version);
        answerWatches(m_watches.take(notice.spaceId, QString()));
        break;
    }
    case Notice::Kind::Removed:
        // Needs no storage job, as the notice itself settles what the poll is told.
        for (PendingWatch &watch : m_watches.take(notice.spaceId, notice.userId))
            watch.responder.error(403, kNotMember);
        break;
    case Notice::Kind::UserDeleted:
        for (PendingWatch &watch : m_watches.take(QString(), notice.userId))
            watch.responder.error(401, kSessionEnded);
        break;
    case Notice::Kind::Joined:
        break;
    }
}

// Applies the writes and makes the reply in one job, queued under the space id. The job checks the
// account and the membership before it parses, so a body from outside the space is not read.
// Capturing the body by value shares the bytes of the QByteArray instead of copying them.
void SyncApi::push(const HttpRequest &request, const QString &spaceId, HttpResponder &responder)
{
    if (request.body.size() > m_limits.maxPushBytes)
        throw RequestError(413, pushTooLarge(m_limits.maxPushBytes));
    // Reading the body, checking it and writing it all happen on the space's queue.
    onStorage(request, share(responder), spaceId,
        [token = request.bearerToken(), spaceId, body = request.body,
            maxRecords = m_limits.maxPushRecords, origin = m_bus.origin()](Storage &storage) {
            const User user = requireUser(storage, token);
            const Role role = requireMember(storage, spaceId, user);
            const PushRequest push = readPush(body, maxRecords);

            if (role == Role::Viewer) {
                // A viewer changes nothing. It gets the server's copies of everything it tried
                // to change (a delete where the server has none), so that its next snapshot
                // matches the server and it stops sending the same changes.
                QList<RecordState> copies;
                copies.reserve(qsizetype(push.writes.size()));
                // Grouped by collection so that each collection takes one call of records(),
                // however many of its records were pushed.
                QHash<QString, QStringList> idsByCollection;
                for (const RecordWrite &write : push.writes)
                    idsByCollection[write.collection].append(write.id);
                QHash<QString, QHash<QString, RecordState>> stored;
                for (auto it = idsByCollection.cbegin(); it != idsByCollection.cend(); ++it)
                    stored.insert(it.key(), storage.spaces.records(spaceId, it.key(), it.value()));
                for (const RecordWrite &write : push.writes) {
                    // Each collection of the push was put into stored above, so this finds its
                    // entry. A record the server lacks becomes a state without content at version
                    // 0. Going through push.writes keeps the copies in the order sent.
                    const auto &inCollection = stored[write.collection];
                    const auto found = inCollection.constFind(write.id);
                    copies.append(found != inCollection.constEnd()
                            ? *found
                            : RecordState {write.collection, write.id, std::nullopt, 0});
                }
                // Passed as extra, the copies are sent even if they have not changed since
                // push.since; the plain changes alone would leave such records out, and the
                // viewer's own version would stay.
                return signedIn(
                    replyBytes(changesReply(storage.spaces, spaceId, push.since, copies)), user);
            }

            const auto result
                = storage.spaces.applyWrites(spaceId, user.id, push.writes, push.since);
            // The records of this push are now exactly as the client has them, but for those
            // held back: they changed after its since, and the reply brings their state.
            QSet<QString> pushed;
            // With writes A and B, of which B was held back, pushed becomes {A}: the reply leaves
            // A out, as the client has it already, and keeps the newer state of B.
            for (const RecordWrite &write : push.writes) {
                const QString key = recordKey(write.collection, write.id);
                if (!result.heldBack.contains(key))
                    pushed.insert(key);
            }
            Answer answer = signedIn(
                replyBytes(changesReply(storage.spaces, spaceId, push.since, {}, pushed)), user);
            // A push that changed nothing sends no notice and so wakes no polls.
            if (result.changed) {
                const Notice changed {
                    Notice::Kind::Changed, spaceId, QString(), result.version, origin};
                NoticeBus::announce(storage.db, changed);
                answer.notices.push_back(changed);
            }
            return answer;
        });
}

// DELETE removes a member and POST sets a role. The job is queued under the space id like that of
// push(), so that changes to the membership of a space line up with the writes to it. The member
// list in the answer is read after the change and shows its result.
void SyncApi::changeMember(const HttpRequest &request, const QString &spaceId,
    const QString &userId, HttpResponder &responder)
{
    std::optional<Role> newRole;
    const bool remove = request.method == Method::Delete;
    if (!remove) {
        const Json body = readBody(request, m_limits.maxJsonBytes);
        // An unknown role gives no value here and is refused only in the job, after the owner
        // check, so that a member who is not an owner gets 403 whatever role name was sent.
        newRole = roleFromText(requireText(body, "role", 20));
    }
    onStorage(request, share(responder), spaceId,
        [token = request.bearerToken(), spaceId, userId, remove, newRole, origin = m_bus.origin()](
            Storage &storage) {
            const User user = requireUser(storage, token);
            const Role role = requireMember(storage, spaceId, user);
            MemberChange change;
            if (remove) {
                // Owners remove anyone; every member may leave.
                if (role != Role::Owner && userId != user.id)
                    throw RequestError(403, QStringLiteral("Only owners manage members."));
                // Someone removed by an owner must not come back with the link they knew; a
                // member who leaves keeps the link valid for the others.
                change = storage.spaces.removeMember(spaceId, userId, userId != user.id);
            } else {
                if (role != Role::Owner)
                    throw RequestError(403, QStringLiteral("Only owners manage members."));
                if (!newRole)
                    throw RequestError(
                        400, QStringLiteral("role must be owner, editor or viewer."));
                change = storage.spaces.setRole(spaceId, userId, *newRole);
            }
            // Both results become errors before the answer is built, so no notice goes out for a
            // change that did not take place.
            if (change == MemberChange::NotMember)
                throw RequestError(404, QStringLiteral("Not a member of this space."));
            if (change == MemberChange::LastOwner)
                throw RequestError(409, QStringLiteral("A space keeps at least one owner."));
            Json members = Json::array();
            for (const Member &member : storage.spaces.members(spaceId))
                members.push_back(memberJson(member));
            Answer answer
                = signedIn(Answer::json(200, Json {{"members", std::move(members)}}), user);
            // Announced so that handleNotice() can end the open polls of the removed user in this
            // space. A change of role sends no notice.
            if (remove) {
                const Notice removed {Notice::Kind::Removed, spaceId, userId, 0, origin};
                NoticeBus::announce(storage.db, removed);
                answer.notices.push_back(removed);
            }
            return answer;
        });
}

// The checks run in the job, because parsing and decoding a large body would hold up the thread
// that takes the requests. Cheap ones come before costly ones: the account and role before the
// JSON, and the form of id and typ before the decoding, the hash and the look at the picture.
void SyncApi::uploadImage(
    const HttpRequest &request, const QString &spaceId, HttpResponder &responder)
{
    onStorage(request, share(responder), QString(),
        [token = request.bearerToken(), spaceId, body = request.body,
            maxBytes = m_limits.maxImageBytes](Storage &storage) {
            const User user = requireUser(storage, token);
            if (requireMember(storage, spaceId, user) == Role::Viewer)
                throw RequestError(403, QStringLiteral("Viewers cannot add images."));
            const Json json = pictureBody(body, maxBytes);
            const QString id = requireText(json, "id", 64);
            const QString mime = requireText(json, "typ", 50);
            if (!isSha256Hex(id))
                throw RequestError(400,
                    QStringLiteral("id must be the SHA-256 of the image as 64 "
                                   "lower-case hexadecimal digits."));
            if (!isImageType(mime))
                throw RequestError(400, QStringLiteral("typ must be an image type."));
            // The text gets no limit of its own here, because decodeBase64() measures it against
            // maxBytes.
            const QByteArray bytes = decodeBase64(
                requireText(json, "data", std::numeric_limits<qsizetype>::max()), maxBytes);
            // The hash is taken over the decoded bytes, not over the base64 text. It ties the id
            // to the content, so the same picture has the same id and an id cannot be given to
            // different bytes.
            if (sha256Hex(bytes) != id)
                throw RequestError(400, QStringLiteral("The image does not match its id."));
            requirePicture(bytes);
            storage.spaces.putImage(spaceId, id, mime, bytes);
            return signedIn(Answer::json(200, Json {{"id", jsonText(id)}}), user);
        });
}

void SyncApi::downloadImage(const HttpRequest &request, const QString &spaceId, const QString &hash,
    HttpResponder &responder)
{
    onStorage(request, share(responder), QString(),
        [token = request.bearerToken(), spaceId, hash](Storage &storage) {
            const User user = requireUser(storage, token);
            requireMember(storage, spaceId, user);
            // A hash of the wrong form is not looked up and ends in the same 404 as an image that
            // is not there.
            const auto image
                = isSha256Hex(hash) ? storage.spaces.image(spaceId, hash) : std::nullopt;
            if (!image)
                throw RequestError(404, QStringLiteral("Image not found."));
            // The header tells a browser that opens the picture as a document to load nothing else
            // for it.
            return signedIn(Answer::bytes(200, image->mime.toLatin1(), image->data,
                                {{"Content-Security-Policy", "default-src 'none'"}}),
                user);
        });
}

// Goes the way of uploadImage(), but for the account itself: no space or role is involved, the
// client sends no id, and the hash in the answer comes from setAvatar().
void SyncApi::uploadAvatar(const HttpRequest &request, HttpResponder &responder)
{
    onStorage(request, share(responder), QString(),
        [token = request.bearerToken(), body = request.body, maxBytes = m_limits.maxAvatarBytes](
            Storage &storage) {
            const User user = requireUser(storage, token);
            const Json json = pictureBody(body, maxBytes);
            const QString mime = requireText(json, "typ", 50);
            if (!isImageType(mime))
                throw RequestError(400, QStringLiteral("typ must be an image type."));
            const QByteArray bytes = decodeBase64(
                requireText(json, "data", std::numeric_limits<qsizetype>::max()), maxBytes);
            requirePicture(bytes);
            const QString hash = storage.accounts.setAvatar(user.id, mime, bytes);
            return signedIn(Answer::json(200, Json {{"avatar", jsonText(hash)}}), user);
        });
}

// An over-long id, a user who shares no space with the caller and one without a picture all end in
// the same 404. The conditions are tested in order, so avatarOf() runs only after
// canSeeEachOther() has agreed.
void SyncApi::downloadAvatar(
    const HttpRequest &request, const QString &userId, HttpResponder &responder)
{
    onStorage(request, share(responder), QString(),
        [token = request.bearerToken(), userId](Storage &storage) {
            const User user = requireUser(storage, token);
            // Pictures are shown to the people who share a space with their owner, to nobody
            // else.
            const auto avatar
                = userId.size() <= kMaxIdLength && storage.accounts.canSeeEachOther(user.id, userId)
                ? storage.accounts.avatarOf(userId)
                : std::nullopt;
            if (!avatar)
                throw RequestError(404, QStringLiteral("No picture."));
            return signedIn(Answer::bytes(200, avatar->mime.toLatin1(), avatar->data,
                                {{"Content-Security-Policy", "default-src 'none'"}}),
                user);
        });
}

// Open to clients without an account, so the job uses neither requireUser() nor signedIn(). The
// counts by address and, where there is a token, by its hash come before the body is read.
void SyncApi::feedback(const HttpRequest &request, HttpResponder &responder)
{
    const QString address = addressKey(request.clientAddress);
    const QString token = request.bearerToken();
    limit(QStringLiteral("feedback\n") + address, m_limits.feedbackPerAddress, kTooManyRequests);
    if (!token.isEmpty())
        limit(QStringLiteral("feedback-token\n") + sha256Hex(token.toUtf8()),
            m_limits.feedbackPerAccount, kTooManyRequests);
    const Json body = readBody(request, m_limits.maxJsonBytes);
    const QString text = requireText(body, "text", 10'000).trimmed();
    if (text.isEmpty())
        throw RequestError(400, QStringLiteral("text must not be empty."));
    const bool reply = optionalBool(body, "reply", false);
    const QString version = optionalText(body, "version", QString(), 100);
    const QString platform = optionalText(body, "platform", QString(), 50);
    // Charged after the checks, so that feedback refused for its form uses none of the day's
    // bytes. The size counted is that of the whole body, not of the text alone.
    limitDailyBytes(QStringLiteral("feedback\n") + address, request.body.size(),
        m_limits.feedbackBytesPerAddressDay);
    onStorage(request, share(responder), QString(),
        [token, text, reply, version, platform](Storage &storage) {
            // Feedback may come without an account; a token that is no longer valid makes it
            // anonymous rather than lost. Feedback sent without a name keeps none, whatever
            // the request carried.
            std::optional<QString> userId;
            if (!token.isEmpty() && reply) {
                if (const auto user = storage.accounts.userForToken(token))
                    userId = user->id;
            }
            storage.vendor.addFeedback(userId, text, reply, version, platform);
            return Answer::json(200, Json {{"ok", true}});
        });
}

// Takes the event counts of one day and does not look at an account. The checks are finished
// before the job is queued, so one bad entry refuses the whole report and none of it is stored.
void SyncApi::usage(const HttpRequest &request, HttpResponder &responder)
{
    const QString address = addressKey(request.clientAddress);
    limit(QStringLiteral("usage\n") + address, m_limits.usagePerAddress, kTooManyRequests);
    const Json body = readBody(request, m_limits.maxJsonBytes);
    const QString day = requireText(body, "day", 10);
    const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
    if (day.size() != 10 || !date.isValid())
        throw RequestError(400, QStringLiteral("day must be a date written YYYY-MM-DD."));
    // Counts of days long past or to come are no counts of the application's; they would only
    // add rows.
    const QDate today = QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(m_clock.now().millisecondsSinceEpoch()), Qt::UTC)
                            .date();
    // Today is the UTC day here, while a client east of Greenwich may already be in the next one;
    // the upper bound of two days leaves room for that.
    if (date < today.addDays(-400) || date > today.addDays(2))
        throw RequestError(400, QStringLiteral("day must be within the last year."));
    const auto events = body.find("events");
    if (events == body.end() || !events->is_object())
        throw RequestError(400, QStringLiteral("events must be an object."));
    if (events->size() > 64)
        throw RequestError(400, QStringLiteral("events holds too many keys."));
    QList<std::pair<QString, qint64>> counts;
    for (const auto &[name, value] : events->items()) {
        // The name is UTF-8, so size() counts bytes: 100 ASCII letters fit, but only 50 letters
        // that take two bytes each.
        if (name.empty() || name.size() > 100)
            throw RequestError(400, QStringLiteral("An event key is empty or too long."));
        // A negative count marks a refusal. 3 gives 3, 2000000000 gives -1, -4 passes the signed
        // branch and is caught as negative, and 2.5 is of neither kind and leaves -1. Unsigned is
        // asked first because is_number_integer() holds for it too. Its value is compared as
        // uint64_t, since one beyond the range of qint64 could turn negative in the conversion.
        qint64 count = -1;
        if (value.is_number_unsigned())
            count = value.get<uint64_t>() <= 1'000'000'000 ? value.get<qint64>() : -1;
        else if (value.is_number_integer())
            count = value.get<qint64>() <= 1'000'000'000 ? value.get<qint64>() : -1;
        if (count < 0)
            throw RequestError(400, QStringLiteral("Every event count must be a whole number."));
        counts.append({QString::fromStdString(name), count});
    }
    limitDailyBytes(
        QStringLiteral("usage\n") + address, request.body.size(), m_limits.usageBytesPerAddressDay);
    onStorage(request, share(responder), QString(), [day, counts](Storage &storage) {
        storage.vendor.addUsage(day, counts);
        return Answer::json(200, Json {{"ok", true}});
    });
}

} // namespace tav::server
