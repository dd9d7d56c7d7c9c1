/*
 * Serves the vendor's web requests: e-mail codes, version information, browser pages and update
 * packages. handle picks the method by path, and the code endpoints pass their database work to
 * the storage workers and answer later through a shared responder. signup and verify use the same
 * order key for an address, so their jobs on its code do not interleave. signup stores a code
 * before mailing it and deletes it again when the mail fails. Pages, version information and
 * packages are read from disk within the request.
 */
#include "server/vendor/vendor_api.h"

#include "base/clock.h"
#include "server/accounts/account_store.h"
#include "server/accounts/crypto.h"
#include "server/accounts/email_address.h"
#include "server/accounts/mail_sender.h"
#include "server/http/address_key.h"
#include "server/http/http_request.h"
#include "server/http/http_responder.h"
#include "server/http/json_input.h"
#include "server/server_log.h"
#include "server/storage/storage_reply.h"
#include "server/storage/storage_workers.h"
#include "server/vendor/update_signing.h"
#include "server/vendor/vendor_store.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

namespace tav::server {

namespace {

using Method = HttpRequest::Method;

// signup counts wrong tries over this span and verify records them with it. Both need the same
// length, or a count could be dropped while signup still relies on it.
constexpr qint64 kTryWindowMs = 60LL * 60 * 1000;

// The name is both the request path without ".php" and the base name of the file that can replace
// the page. The body is ready HTML.
struct BuiltInPage
{
    const char *name;
    const char *title;
    const char *body;
};

const BuiltInPage kPages[] = {
    {"terms", "Terms of Service",
        "<p>Tavrino keeps your boards, brainstorms and week plans on your computer. Team spaces "
        "are "
        "kept on this server for their members. Use the service lawfully and do not try to reach "
        "spaces you were not invited to.</p>"},
    {"privacy", "Privacy Policy",
        "<p>This server stores your name, e-mail address, a salted hash of your password, the "
        "records of the team spaces you belong to, their images and your profile picture. Usage "
        "counts carry event names and numbers only, never content or account. Feedback is stored "
        "with your account only when you allow a reply.</p>"},
    {"downloads", "Downloads",
        "<p>Ask the operator of this server for the current version of "
        "Tavrino.</p>"},
    {"changelog", "What's new",
        "<p>The release notes of Tavrino are published here with every "
        "version.</p>"},
};

QString escapeHtml(const QString &text)
{
    return text.toHtmlEscaped();
}

// The title is escaped but the body goes in as markup, so callers must pass finished HTML. The
// two-argument arg replaces both places in one pass, so a "%2" inside the title is not filled in.
QString pageHtml(const QString &title, const QString &body)
{
    return QStringLiteral("<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                          "<title>%1</title><style>body{font-family:sans-serif;max-width:40em;"
                          "margin:3em auto;padding:0 1em;line-height:1.5}</style></head>"
                          "<body><h1>%1</h1>%2</body></html>")
        .arg(escapeHtml(title), body);
}

// A negative left means that the member is omitted. codeFailure(400, "invalid", 3) tells the
// client that three tries remain, and a left of 0 would still be written.
Answer codeFailure(int status, const char *error, qint64 left = -1)
{
    Json body = Json::object();
    body["ok"] = false;
    body["error"] = error;
    if (left >= 0)
        body["left"] = left;
    return Answer::json(status, body);
}

void answer(HttpResponder &responder, const Answer &answer)
{
    responder.bytes(answer.status, answer.mimeType, answer.body, answer.headers);
}

// Hashing the address along with the code ties the hash to that address: the same digits give
// another hash elsewhere. signup and verify must build it identically, or no code would match.
QString codeHash(const QString &emailKey, const QString &code)
{
    return sha256Hex((emailKey + u'\n' + code).toUtf8());
}

} // namespace

VendorApi::VendorApi(StorageWorkers &storage, MailSender &mail, const Clock &clock,
    const VendorSettings &settings, QObject *parent)
    : QObject(parent)
    , m_storage(storage)
    , m_mail(mail)
    , m_clock(clock)
    , m_settings(settings)
    , m_rates(clock)
{ }

// signup and verify draw on one budget per client address, so requesting a code and checking it
// takes two tries. After false the reply has been sent, and the caller must return without
// answering again.
bool VendorApi::limitAddress(const HttpRequest &request, HttpResponder &responder)
{
    const QString key = addressKey(request.clientAddress);
    if (m_rates.take(key, m_settings.codesPerAddress))
        return true;
    // Not "too_many": that one tells of wrong codes, and this person may have typed none.
    Json body = Json::object();
    body["ok"] = false;
    body["error"] = "rate_limited";
    responder.json(429, body,
        {{"Retry-After",
            QByteArray::number(m_rates.retryAfterSeconds(key, m_settings.codesPerAddress))}});
    return false;
}

// True means the request is taken, even if its answer is still to come from a storage job. False
// means that nothing was answered. A known path with the wrong method mostly throws 405.
bool VendorApi::handle(const HttpRequest &request, HttpResponder &responder)
{
    const QStringList &path = request.segments;
    const bool get = request.method == Method::Get;
    if (path.size() == 2 && path[0] == QLatin1String("api")) {
        const QString &name = path[1];
        if (name == QLatin1String("signup.php") || name == QLatin1String("verify.php")) {
            if (request.method != Method::Post)
                throw RequestError(405, QStringLiteral("Method not allowed."));
            if (name == QLatin1String("signup.php"))
                signup(request, responder);
            else
                verify(request, responder);
            return true;
        }
        if (name == QLatin1String("version.php")) {
            if (!get)
                throw RequestError(405, QStringLiteral("Method not allowed."));
            version(responder);
            return true;
        }
        return false;
    }
    if (path.size() == 1 && path[0].endsWith(QLatin1String(".php"))) {
        // Drops the four characters of ".php", so "terms.php" becomes "terms".
        const QString name = path[0].chopped(4);
        // Only names from the table reach page, so a request cannot name some other file in the
        // pages directory.
        for (const BuiltInPage &page : kPages) {
            if (name == QLatin1String(page.name)) {
                if (!get)
                    throw RequestError(405, QStringLiteral("Method not allowed."));
                this->page(name, responder);
                return true;
            }
        }
        return false;
    }
    // Without an updates directory these paths are not taken at all and end in the final false.
    if (path.size() == 2 && path[0] == QLatin1String("updates")
        && !m_settings.updatesDirectory.isEmpty()) {
        if (!get && request.method != Method::Head)
            throw RequestError(405, QStringLiteral("Method not allowed."));
        updatePackage(path[1], responder);
        return true;
    }
    // The page is the same for every code: the second segment is neither checked nor shown. Other
    // methods than GET fall through to false.
    if (path.size() == 2 && path[0] == QLatin1String("join") && get) {
        responder.html(200,
            pageHtml(QStringLiteral("Join a team space"),
                QStringLiteral("<p>Open Tavrino, choose <b>Join a team "
                               "space</b> and paste this link.</p>")));
        return true;
    }
    return false;
}

// The address budget is charged before the body is looked at, so malformed requests use it up too.
// The code is stored under the normalized key, while the mail goes to the address as typed.
void VendorApi::signup(const HttpRequest &request, HttpResponder &responder)
{
    if (!limitAddress(request, responder))
        return;
    if (request.body.size() > m_settings.maxJsonBytes)
        throw RequestError(413, QStringLiteral("The request is too large."));
    const Json body = parseJsonObject(request.body);
    const QString email = requireText(body, "email", 254).trimmed();
    const QString name = optionalText(body, "name", QString(), 200);
    const bool renew = optionalBool(body, "renew", false);
    if (!isValidEmailAddress(email)) {
        answer(responder, codeFailure(400, "invalid_email"));
        return;
    }
    const QString key = AccountStore::emailKey(email);
    const qint64 now = static_cast<qint64>(m_clock.now().millisecondsSinceEpoch());
    // What the storage job hands to the next step: either send is true and code holds the plain
    // code to mail, or answer is the finished reply.
    struct Outcome
    {
        bool send = false;
        QString code;
        Answer answer;
    };
    const SharedResponder pending = share(responder);
    // The codes of one address are handled in turn.
    const QString order = QStringLiteral("email-code\n") + key;
    // The first function decides and stores, the second mails or answers, and the third answers an
    // error. The first captures copies instead of this, so it touches no member of this object.
    const bool started = runStorage<Outcome>(
        m_storage, order,
        [key, now, renew, settings = m_settings](Storage &storage) {
            Outcome outcome;
            const auto current = storage.vendor.emailCode(key);
            // A code that is expired or has no tries left does not count as live and may be
            // replaced without renew.
            const bool live = current && current->expiresAt > now && current->triesLeft > 0;
            // A code that still works is not replaced unless asked to, and no address gets mail
            // more often than every resendPauseMs.
            if ((live && !renew) || (current && now - current->sentAt < settings.resendPauseMs)) {
                outcome.answer = Answer::json(200, Json {{"ok", true}, {"status", "already"}});
                return outcome;
            }
            // A new code brings no fresh tries beyond what is left of the address's hour.
            const qint64 hourLeft = settings.codeTriesPerHour
                - storage.vendor.wrongTriesSince(key, now - kTryWindowMs);
            if (hourLeft <= 0) {
                outcome.answer = codeFailure(429, "too_many");
                return outcome;
            }
            outcome.code = newEmailCode();
            // Only the hash is stored; the plain code lives on in the outcome until it is mailed.
            // Storing now as sentAt starts the resend pause.
            storage.vendor.putEmailCode(key,
                EmailCode {codeHash(key, outcome.code), now + settings.codeLifetimeMs,
                    std::min<qint64>(settings.codeTries, hourLeft), now});
            outcome.send = true;
            return outcome;
        },
        [this, pending, email, name, key, order](Outcome &outcome) {
            if (!outcome.send) {
                answer(*pending, outcome.answer);
                return;
            }
            // The client hears of success only after the mail sender reports it. The callback
            // holds the shared responder, since signup has long returned by then.
            m_mail.sendCode(email, name, outcome.code, [this, pending, key, order](bool sent) {
                if (sent) {
                    pending->json(200, Json {{"ok", true}});
                    return;
                }
                // Without this deletion the unsent code would still look live, and the next signup
                // would be answered "already" although no mail had come. The job uses the same
                // order key as the others for this address.
                answerFromStorage(
                    m_storage, pending, order,
                    [key](Storage &storage) {
                        storage.vendor.deleteEmailCode(key);
                        return codeFailure(502, "mail_failed");
                    },
                    {}, true);
            });
        },
        [pending](std::exception_ptr error) { answer(*pending, answerForError(error)); },
        StorageWorkers::Lane::Anonymous);
    if (!started)
        pending->error(503, QStringLiteral("The server is busy. Please try again shortly."),
            {{"Retry-After", "2"}});
}

// A missing code is read as empty text and counts as a wrong try, like any other mismatch. Both
// successful and failed checks change the stored state, so the whole decision is made inside one
// ordered job.
void VendorApi::verify(const HttpRequest &request, HttpResponder &responder)
{
    if (!limitAddress(request, responder))
        return;
    if (request.body.size() > m_settings.maxJsonBytes)
        throw RequestError(413, QStringLiteral("The request is too large."));
    const Json body = parseJsonObject(request.body);
    const QString email = requireText(body, "email", 254).trimmed();
    const QString code = optionalText(body, "code", QString(), 20).trimmed();
    if (!isValidEmailAddress(email)) {
        answer(responder, codeFailure(400, "invalid_email"));
        return;
    }
    const QString key = AccountStore::emailKey(email);
    const qint64 now = static_cast<qint64>(m_clock.now().millisecondsSinceEpoch());
    answerFromStorage(
        m_storage, share(responder), QStringLiteral("email-code\n") + key,
        [key, code, now](Storage &storage) {
            const auto current = storage.vendor.emailCode(key);
            // An address without a code, a code already used and an expired one get the same
            // answer. A code is expired at exactly expiresAt, which matches the test for a live
            // code in signup.
            if (!current || current->expiresAt <= now)
                return codeFailure(410, "expired");
            if (current->triesLeft <= 0)
                return codeFailure(429, "too_many");
            // The comparison takes the same time wherever the hashes differ. Deleting the code on
            // success makes it work once only.
            if (constantTimeEquals(codeHash(key, code).toLatin1(), current->codeHash.toLatin1())) {
                storage.vendor.deleteEmailCode(key);
                return Answer::json(200, Json {{"ok", true}});
            }
            // Two counts change: the tries of this code and the hourly count of the address, which
            // outlasts the code. With 5 tries the first four mistakes report 4, 3, 2 and 1 left,
            // and the fifth answers 429.
            const qint64 left = current->triesLeft - 1;
            storage.vendor.setTriesLeft(key, left);
            storage.vendor.noteWrongTry(key, now, kTryWindowMs);
            if (left <= 0)
                return codeFailure(429, "too_many");
            return codeFailure(400, "invalid", left);
        },
        {}, true);
}

// A missing file or setting is no error: the client gets an empty object.
void VendorApi::version(HttpResponder &responder)
{
    if (m_settings.versionFile.isEmpty() || !QFileInfo::exists(m_settings.versionFile)) {
        responder.json(200, Json::object());
        return;
    }
    // Read at every request, so that a new release is announced without a restart.
    QFile file(m_settings.versionFile);
    Json json;
    try {
        // The failures throw so that the handler below logs the details once and the client sees
        // just a general message.
        if (!file.open(QIODevice::ReadOnly) || file.size() > 1024LL * 1024)
            throw std::runtime_error("cannot read the file");
        const QByteArray text = file.readAll();
        // The depth is measured on the raw text, before the parser has to descend into it.
        if (jsonNestingDepth(text) > kMaxJsonDepth)
            throw std::runtime_error("nested too deeply");
        json = parseJson(std::string_view(text.constData(), static_cast<size_t>(text.size())));
        if (!json.is_object())
            throw std::runtime_error("not a JSON object");
    } catch (const std::exception &e) {
        serverWarn(QStringLiteral("Versionsdatei %1 unlesbar: %2")
                       .arg(m_settings.versionFile, QString::fromStdString(e.what())));
        responder.error(500, QStringLiteral("The version information is not readable."));
        return;
    }
    responder.json(200, json);
}

// A file in the pages directory is sent as it is, without the frame of pageHtml, and is read anew
// for each request. If it cannot be opened, the built-in text is used.
void VendorApi::page(const QString &name, HttpResponder &responder)
{
    if (!m_settings.pagesDirectory.isEmpty()) {
        QFile file(m_settings.pagesDirectory + u'/' + name + QStringLiteral(".html"));
        if (file.open(QIODevice::ReadOnly)) {
            responder.html(200, QString::fromUtf8(file.readAll()));
            return;
        }
    }
    for (const BuiltInPage &page : kPages) {
        if (name == QLatin1String(page.name)) {
            responder.html(
                200, pageHtml(QString::fromUtf8(page.title), QString::fromUtf8(page.body)));
            return;
        }
    }
    responder.error(404, QStringLiteral("Not found."));
}

void VendorApi::updatePackage(const QString &name, HttpResponder &responder)
{
    // Only plain names of plain files in the folder itself: no path, no link, nothing hidden.
    const QFileInfo info(m_settings.updatesDirectory + u'/' + name);
    // The name is checked first, so the file system is not asked about a path with a slash or a
    // leading dot. The link test is needed as well, because isFile follows links. Every refusal
    // gives the same 404.
    if (!isUpdatePackageName(name) || info.isSymLink() || !info.isFile()) {
        responder.error(404, QStringLiteral("Not found."));
        return;
    }
    // Shared ownership keeps the file open for as long as the responder holds it, which may be
    // longer than this call.
    auto file = std::make_shared<QFile>(info.filePath());
    if (!file->open(QIODevice::ReadOnly)) {
        responder.error(404, QStringLiteral("Not found."));
        return;
    }
    // The size must be read before the call below moves the pointer away.
    const qint64 size = file->size();
    responder.stream("application/zip", std::move(file), size);
}

} // namespace tav::server
