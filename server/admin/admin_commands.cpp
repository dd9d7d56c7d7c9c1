/*
 * Carries out one administration command in the calling process and turns its outcome into an exit
 * code. The two signing commands finish before a database is opened; the others open it, build the
 * account and space stores on that one handle, and branch on the command's name. The helpers check
 * options and look up records, and they report a failure by throwing, so the steps after a check
 * can rely on it. One handler at the end prints the message to the error stream and returns 1.
 */
#include "server/admin/admin_commands.h"

#include "base/clock.h"
#include "base/paths.h"
#include "server/accounts/account_store.h"
#include "server/accounts/crypto.h"
#include "server/admin/server_facts.h"
#include "server/live/notice_bus.h"
#include "server/server_config.h"
#include "server/storage/database.h"
#include "server/storage/space_store.h"
#include "server/vendor/update_signing.h"

#include <QFileInfo>

namespace tav::server {

namespace {

class CommandError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Throws instead of exiting, so that the stack unwinds and the database handle is destroyed before
// runAdminCommand prints the text. Being noreturn, it lets callers dereference an optional right
// after their check.
[[noreturn]] void fail(const QString &text)
{
    throw CommandError(text.toStdString());
}

// An option of blanks only counts as missing, and the value comes back trimmed. The option name is
// passed without its dashes, which the message adds.
QString need(const QString &value, const char *option)
{
    if (value.trimmed().isEmpty())
        fail(QStringLiteral("this command needs --") + QLatin1String(option));
    return value.trimmed();
}

// A database URL wins over the SQLite file. The file must already exist: the check comes before
// the open, so that a wrong data directory ends in this message.
std::unique_ptr<Database> openDatabase(const ServerConfig &config)
{
    if (!config.databaseUrl.isEmpty())
        return Database::openPostgres(config.databaseUrl);
    if (!QFileInfo::exists(config.sqliteFile()))
        fail(QStringLiteral("no server database in %1 (start the server once, or give the "
                            "server's --data or --database)")
                 .arg(config.dataDirectory));
    return Database::openSqlite(config.sqliteFile());
}

Space requireSpace(SpaceStore &spaces, const QString &id)
{
    const auto space = spaces.space(id);
    if (!space)
        fail(QStringLiteral("no space with the id ") + id);
    return *space;
}

User requireUser(AccountStore &accounts, const QString &email)
{
    const auto user = accounts.userByEmail(email);
    if (!user)
        fail(QStringLiteral("no account with the e-mail %1 (it is made by signing up in the "
                            "application)")
                 .arg(email));
    return *user;
}

// The address in invite links: the command's own --public-url, else the one the running (or last)
// server recorded, else the default of the options given.
QString inviteLink(const ServerConfig &config, Database &db, const Space &space)
{
    QString base
        = config.publicUrl.isEmpty() ? recordedPublicUrl(db).value_or(QString()) : QString();
    // An empty base means that the command was given no public URL and that no usable one is
    // recorded.
    if (base.isEmpty())
        base = config.effectivePublicUrl();
    return base + QStringLiteral("/join/") + space.inviteCode;
}

// Returns normally for every result but these two, so a caller's lines after it run only when
// neither refusal occurred.
void explainChange(MemberChange change, const QString &email)
{
    if (change == MemberChange::NotMember)
        fail(email + QStringLiteral(" is not a member of this space"));
    if (change == MemberChange::LastOwner)
        fail(QStringLiteral("a space keeps at least one owner"));
}

} // namespace

int runAdminCommand(const CommandLine &commandLine, QTextStream &out, QTextStream &err)
{
    const ServerConfig &config = commandLine.config;
    const QString &command = commandLine.command;
    try {
        // The signing commands need no database.
        if (command == QLatin1String("update-key")) {
            makeUpdateKey(commandLine.keyFile, out);
            out.flush();
            return 0;
        }
        if (command == QLatin1String("sign-update")) {
            signUpdate(commandLine.keyFile, commandLine.file, out);
            out.flush();
            return 0;
        }
        initCrypto();
        std::unique_ptr<Database> db = openDatabase(config);
        const Clock &clock = systemClock();
        AccountStore accounts(*db, clock, HashCost::Normal);
        SpaceStore spaces(*db, clock);

        if (command == QLatin1String("create-space")) {
            const QString name = need(commandLine.name, "name");
            const User owner = requireUser(accounts, need(commandLine.email, "owner"));
            // Without --join-role, people join as editors. Owner is refused along with unknown
            // words, so that an invite link made here cannot hand out ownership.
            Role joinRole = Role::Editor;
            if (!commandLine.joinRole.isEmpty()) {
                const auto role = roleFromText(commandLine.joinRole);
                if (!role || *role == Role::Owner)
                    fail(QStringLiteral("--join-role is editor or viewer"));
                joinRole = *role;
            }
            // The name is cut to its first 200 UTF-16 units; a longer one is shortened without an
            // error.
            const Space space
                = spaces.createSpace(name.left(200), commandLine.colorIndex, owner.id, joinRole);
            out << "Space created: " << space.id << "\n";
            out << "Owner: " << owner.email << "\n";
            out << "Invite link: " << inviteLink(config, *db, space) << "\n";
        } else if (command == QLatin1String("invite-link")) {
            Space space = requireSpace(spaces, need(commandLine.spaceId, "space"));
            // The new code goes into the local copy, because inviteLink reads it from there;
            // otherwise the link printed would still carry the code loaded before the renewal.
            if (commandLine.renew)
                space.inviteCode = spaces.renewInviteCode(space.id);
            out << inviteLink(config, *db, space) << "\n";
        } else if (command == QLatin1String("set-role")) {
            const Space space = requireSpace(spaces, need(commandLine.spaceId, "space"));
            const QString email = need(commandLine.email, "email");
            const auto role = roleFromText(need(commandLine.role, "role"));
            // Owner is accepted here, unlike for --join-role, so this command can appoint further
            // owners.
            if (!role)
                fail(QStringLiteral("--role is owner, editor or viewer"));
            const User user = requireUser(accounts, email);
            explainChange(spaces.setRole(space.id, user.id, *role), email);
            out << "Role of " << user.email << " in " << space.name << " is now " << roleText(*role)
                << ".\n";
        } else if (command == QLatin1String("remove-member")) {
            const Space space = requireSpace(spaces, need(commandLine.spaceId, "space"));
            const QString email = need(commandLine.email, "email");
            const User user = requireUser(accounts, email);
            explainChange(spaces.removeMember(space.id, user.id, true), email);
            // Sent only after explainChange has let the result pass: a refused removal throws
            // first, and running instances are not told of a member who is still there.
            NoticeBus::sendToRunningInstances(*db, config.adminSocketPath(),
                Notice {Notice::Kind::Removed, space.id, user.id, 0, {}});
            out << user.email << " was removed from " << space.name << ".\n";
        } else if (command == QLatin1String("list-spaces")) {
            for (const Space &space : spaces.allSpaces()) {
                out << space.id << "  " << space.name << "  (version " << space.version
                    << ", joining as " << roleText(space.joinRole) << ")\n";
                for (const Member &member : spaces.members(space.id))
                    out << "    " << member.email << "  " << roleText(member.role) << "\n";
            }
        } else {
            // Reached only after the database was opened, so a mistyped command in a directory
            // without one reports the missing database instead.
            fail(QStringLiteral("unknown command: ") + command);
        }
        out.flush();
        return 0;
    } catch (const std::exception &e) {
        // Catches every std::exception, so errors of that kind from the stores, the database or
        // the signing code end in the same one-line message as a CommandError.
        err << "tavrino-server " << command << ": " << QString::fromStdString(e.what()) << "\n";
        err.flush();
        return 1;
    }
}

} // namespace tav::server
