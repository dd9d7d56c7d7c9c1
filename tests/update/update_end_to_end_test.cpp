/*
 * Runs the updater against a real server process. A package is zipped, signed by the server's own
 * command and announced in the version file, and a controller then fetches the offer over HTTP and
 * decides what to do. Each test follows the order publish, announce, check, and SetUp has to come
 * first because it starts the server and makes the key. The two sides meet in the files of one
 * temporary directory and in the server's URL. One test follows a good package to the swapped
 * folder, the other alters one thing at a time and expects the installed 1.0 to survive.
 */
#include "../accounts/server_process.h"
#include "../sync/fake_transport.h"
#include "services/sync/client/http_transport.h"
#include "services/update/update_controller.h"
#include "update_test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tav::update {
namespace {

using accounts::testing::ServerProcess;
using sync::testing::waitUntil;
using testing::ZipEntry;

// A tavrino-server with a version file and a folder of packages, an installed folder of
// version 1.0, and the vendor's key made by the server's own command.
class UpdateEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(updates());
        QDir().mkpath(temp());
        installed = dir.filePath(QStringLiteral("apps/Tavrino"));
        testing::writeInstalledFolder(installed, QStringLiteral("1.0"));
        // The server gets its paths as start arguments, so they are set before start(). The
        // version file does not exist yet at this point; announce() writes it later, while the
        // server runs.
        server.setExtraArguments({QStringLiteral("--version-file"), versionFile(),
            QStringLiteral("--updates"), updates()});
        ASSERT_TRUE(server.start());
        const std::optional<QString> made
            = server.runCommand({QStringLiteral("update-key"), QStringLiteral("--key"), keyFile()});
        ASSERT_TRUE(made);
        // The pattern allows other words between "Public key" and the colon and takes the unbroken
        // text after it: "Public key (base64): abc=" would give "abc=".
        const auto match
            = QRegularExpression(QStringLiteral("Public key[^:]*: (\\S+)")).match(*made);
        ASSERT_TRUE(match.hasMatch()) << made->toStdString();
        publicKey = QByteArray::fromBase64(match.captured(1).toLatin1());
        // fromBase64 skips characters it does not know instead of failing, so the length is what
        // shows that the right text was captured. An Ed25519 public key has 32 bytes.
        ASSERT_EQ(publicKey.size(), 32);
    }

    QString updates() const { return dir.filePath(QStringLiteral("updates")); }
    QString temp() const { return dir.filePath(QStringLiteral("tmp")); }
    QString versionFile() const { return dir.filePath(QStringLiteral("version.json")); }
    QString keyFile() const { return dir.filePath(QStringLiteral("vendor.key")); }
    // Lies beside the installed folder inside apps, so a listing of apps shows whether it was left
    // behind. The leading dot makes it a hidden entry, which such a listing has to ask for.
    QString workshop() const { return dir.filePath(QStringLiteral("apps/.tavrino-update")); }

    // Puts the package into the server's folder and returns its "groesse" and "ed25519".
    Json publish(const QString &name, const QList<ZipEntry> &entries)
    {
        const QString path = updates() + u'/' + name;
        EXPECT_TRUE(testing::writeZip(path, entries));
        const std::optional<QString> signature = server.runCommand({QStringLiteral("sign-update"),
            QStringLiteral("--key"), keyFile(), QStringLiteral("--file"), path});
        EXPECT_TRUE(signature);
        // A failed command becomes an empty object, so the parse does not throw on top of the
        // failure recorded just above.
        return Json::parse(signature.value_or(QStringLiteral("{}")).toStdString());
    }

    // The package must already carry its "url": publish() returns only what the signing command
    // printed, and the callers add the address.
    void announce(const Json &package)
    {
        // The version is 1.1 whatever the package really holds, so a controller running 1.0 always
        // sees something newer. The file is closed when this function returns, and so is complete
        // before check() asks for it.
        Json reply = {{"latest", {{"linux", "1.1"}}}, {"paket", {{"linux", package}}}};
        QFile file(versionFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(reply.dump()));
    }

    // Runs one check of a new controller until it has decided.
    std::unique_ptr<UpdateController> check()
    {
        UpdateSettings settings;
        settings.runningVersion = QStringLiteral("1.0");
        settings.dataDirectory = dir.filePath(QStringLiteral("data"));
        settings.vendorSite = QUrl(server.url());
        settings.publicKey = publicKey;
        settings.pid = QStringLiteral("999999");
        settings.tempDirectory = temp();
        // The lambda keeps a pointer to the fixture, so a controller must not outlive the test
        // that made it. Both tests hold theirs in a local variable.
        settings.detectInstall = [this] {
            return platform::detectInstallFolder(installed + QStringLiteral("/bin/tavrino"));
        };
        auto controller
            = std::make_unique<UpdateController>(settings, sync::makeNetworkTransport());
        controller->checkForUpdate();
        // Ready and manual are the two kinds that end the wait; any other keeps it going for up to
        // 20 seconds. After a timeout the controller is still returned, so the caller's own check
        // of the kind reports as well.
        const auto decided = [&controller] {
            const UpdatePhase::Kind kind = controller->value().phase.kind;
            return kind == UpdatePhase::Kind::ready || kind == UpdatePhase::Kind::manual;
        };
        EXPECT_TRUE(waitUntil(decided, 20'000));
        return controller;
    }

    // Declared before the server and therefore destroyed after it, so the files the server was
    // started with still exist while it is torn down.
    QTemporaryDir dir;
    ServerProcess server;
    QString installed;
    QByteArray publicKey;
};

TEST_F(UpdateEndToEnd, AVerifiedPackageIsPreparedAndSwappedOnceTheApplicationEnded)
{
    Json package
        = publish(QStringLiteral("Tavrino-1.1.zip"), testing::folderEntries(QStringLiteral("1.1")));
    package["url"] = (server.url() + QStringLiteral("/updates/Tavrino-1.1.zip")).toStdString();
    announce(package);
    const std::unique_ptr<UpdateController> controller = check();
    const UpdatePhase phase = controller->value().phase;
    ASSERT_EQ(phase.kind, UpdatePhase::Kind::ready);
    ASSERT_TRUE(phase.prepared);
    const PreparedUpdate &prepared = *phase.prepared;
    // canonicalPath() resolves links and is empty for a missing folder, so this also fails when
    // the workshop was not created.
    EXPECT_EQ(prepared.newFolder, QDir(workshop()).canonicalPath() + QStringLiteral("/Tavrino"));
    // The package and the script lie in a folder only this user can enter.
    const QFileInfo attempt(QFileInfo(prepared.script).absolutePath());
    // The attempt folder is a direct child of the temp folder.
    EXPECT_EQ(attempt.absolutePath(), QFileInfo(temp()).absoluteFilePath());
    // In Qt's permission flags, which are hexadecimal, 0x0070 covers the group and 0x0007 everyone
    // else. None of those bits may be set.
    EXPECT_EQ(attempt.permissions() & 0x0077, 0);
    EXPECT_EQ(QFileInfo(*controller->packageFile()).fileName(), QStringLiteral("Tavrino-1.1.zip"));

    QProcess script;
    // The script is handed to the shell as a file with its arguments after it. The exit code means
    // something only once waitForFinished() has returned true.
    script.start(QStringLiteral("/bin/sh"),
        QStringList {prepared.script} + swapScriptArguments(prepared, false));
    ASSERT_TRUE(script.waitForFinished(20'000));
    EXPECT_EQ(script.exitCode(), 0);
    EXPECT_EQ(testing::runInstalled(installed), QStringLiteral("1.1"));
    // Hidden entries are listed too, so neither the workshop nor a set-aside copy of the old
    // folder may remain next to the new one.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("apps")))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList {QStringLiteral("Tavrino")});

    // The next run's clean-up removes the attempt folder.
    UpdateController::cleanUpdateLeftovers(
        platform::detectInstallFolder(installed + QStringLiteral("/bin/tavrino")), temp());
    EXPECT_TRUE(QDir(temp()).isEmpty());
}

TEST_F(UpdateEndToEnd, AnythingThatDoesNotHoldLeavesTheInstalledFolderAlone)
{
    QList<ZipEntry> escaping = testing::folderEntries(QStringLiteral("1.1"));
    // Unpacked in the workshop, this name climbs out of Tavrino, then out of the workshop, and
    // would end as apps/escaped.
    escaping.append({QStringLiteral("Tavrino/../../escaped"), "x"});
    struct Case
    {
        const char *name;
        QList<ZipEntry> entries;
        // Applied after the address is set and before the announcement, so it can alter any member
        // of the package.
        std::function<void(Json &)> change;
        bool refused; // downloaded and refused: the person is told so
    };
    // A byte of the signature's point R (which starts its hash) or of its scalar S.
    const auto flipSignature = [](int at) {
        // Flips the lowest bit of one byte and keeps the length at 64. Index 0 lies in the first
        // 32 bytes, R, and index 45 in the last 32, S.
        return [at](Json &p) {
            QByteArray raw = QByteArray::fromBase64(QByteArray::fromStdString(p["ed25519"]));
            raw[at] = char(raw[at] ^ 1);
            p["ed25519"] = raw.toBase64().toStdString();
        };
    };
    // Still valid base64, but it decodes to one byte less than a signature has.
    const auto shortSignature = [](Json &p) {
        QByteArray raw = QByteArray::fromBase64(QByteArray::fromStdString(p["ed25519"]));
        p["ed25519"] = raw.left(63).toBase64().toStdString();
    };
    // Chooses 2 when the port is already 1, so the result differs from the server's port in either
    // case.
    const auto otherPort = [](Json &p) {
        QUrl url(QString::fromStdString(p["url"]));
        url.setPort(url.port() == 1 ? 2 : 1);
        p["url"] = url.toString().toStdString();
    };
    // In the two size cases the file and its signature stay valid and only the announced number is
    // off: for a file of 500 bytes, 499 makes the body one byte over. The last two cases are
    // correctly signed and sized, so they can be refused only for what is inside the zip.
    const Case cases[] = {
        {"flipped signature byte", testing::folderEntries(QStringLiteral("1.1")), flipSignature(0),
            true},
        {"flipped byte of S", testing::folderEntries(QStringLiteral("1.1")), flipSignature(45),
            true},
        {"63-byte signature", testing::folderEntries(QStringLiteral("1.1")), shortSignature, true},
        {"body one byte over", testing::folderEntries(QStringLiteral("1.1")),
            [](Json &p) { p["groesse"] = p["groesse"].get<qint64>() - 1; }, true},
        {"body one byte short", testing::folderEntries(QStringLiteral("1.1")),
            [](Json &p) { p["groesse"] = p["groesse"].get<qint64>() + 1; }, true},
        // Never downloaded: an ordinary offer to fetch by hand.
        {"another port", testing::folderEntries(QStringLiteral("1.1")), otherPort, false},
        {"signed zip reaching out", escaping, [](Json &) {}, true},
        {"signed older folder", testing::folderEntries(QStringLiteral("1.0")), [](Json &) {}, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        // A name of its own for each case, from case-1.zip on, so no case is served the file of an
        // earlier one.
        const QString name = QStringLiteral("case-%1.zip").arg(++n);
        Json package = publish(name, c.entries);
        package["url"] = (server.url() + QStringLiteral("/updates/") + name).toStdString();
        c.change(package);
        announce(package);
        const std::unique_ptr<UpdateController> controller = check();
        EXPECT_EQ(controller->value().phase.kind, UpdatePhase::Kind::manual) << c.name;
        EXPECT_EQ(controller->value().phase.refused, c.refused) << c.name;
        // A refused package is gone at once, not at the next start.
        EXPECT_FALSE(controller->packageFile()) << c.name;
        EXPECT_TRUE(QDir(temp()).isEmpty()) << c.name;
        EXPECT_FALSE(QFileInfo::exists(workshop())) << c.name;
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("escaped")))) << c.name;
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("apps/escaped")))) << c.name;
        // The installed program is run after each case, as all cases share one installed folder
        // and damage from one would carry over to the next.
        EXPECT_EQ(testing::runInstalled(installed), QStringLiteral("1.0")) << c.name;
    }
}

} // namespace
} // namespace tav::update
