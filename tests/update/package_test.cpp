#include "platform/install_folder.h"
#include "services/update/package_signature.h"
#include "services/update/package_unpacker.h"
#include "update_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace tav::update {
namespace {

using testing::ZipEntry;

TEST(PackageSignature, AcceptsOnlyTheWholeFileUnderTheKey)
{
    QTemporaryDir dir;
    const testing::KeyPair key = testing::makeKeyPair();
    const testing::KeyPair other = testing::makeKeyPair();
    const QByteArray bytes = QByteArray("package contents ").repeated(1000);
    const QString path = dir.filePath(QStringLiteral("p.zip"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const QString good = testing::sign(bytes, key);
    QByteArray flipped = QByteArray::fromBase64(good.toLatin1());
    flipped[10] = char(flipped[10] ^ 1);
    const QByteArray raw = QByteArray::fromBase64(good.toLatin1());

    struct Case
    {
        const char *name;
        QString signature;
        QByteArray publicKey;
        bool valid;
    };
    const Case cases[] = {
        {"good", good, key.publicKey, true},
        {"blanks around", QStringLiteral("  ") + good + QStringLiteral("\n"), key.publicKey, true},
        {"flipped byte", QString::fromLatin1(flipped.toBase64()), key.publicKey, false},
        {"63 bytes", QString::fromLatin1(raw.left(63).toBase64()), key.publicKey, false},
        {"65 bytes", QString::fromLatin1((raw + 'x').toBase64()), key.publicKey, false},
        {"not base64", QStringLiteral("%%%%"), key.publicKey, false},
        {"empty", QString(), key.publicKey, false},
        {"other key", good, other.publicKey, false},
        {"short key", good, key.publicKey.left(31), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(verifyPackageSignature(path, c.signature, c.publicKey), c.valid) << c.name;
        EXPECT_EQ(verifySignature(bytes, c.signature, c.publicKey), c.valid) << c.name;
    }
    // One byte more or less is another file.
    EXPECT_FALSE(verifySignature(bytes + 'x', good, key.publicKey));
    EXPECT_FALSE(verifySignature(bytes.chopped(1), good, key.publicKey));
    EXPECT_FALSE(
        verifyPackageSignature(dir.filePath(QStringLiteral("missing")), good, key.publicKey));
    EXPECT_EQ(decodePublicKey(QString::fromLatin1(key.publicKey.toBase64())), key.publicKey);
    EXPECT_EQ(
        decodePublicKey(QString::fromLatin1(key.publicKey.left(31).toBase64())), std::nullopt);
}

TEST(PackageUnpacker, UnpacksTheFolderWithItsExecutable)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("p.zip"));
    QList<ZipEntry> entries = testing::folderEntries(QStringLiteral("1.2"));
    entries.prepend({QStringLiteral("Tavrino/"), {}, 040755});
    ASSERT_TRUE(testing::writeZip(zip, entries));
    const QString workshop = dir.filePath(QStringLiteral("workshop"));
    QDir().mkpath(workshop);
    const UnpackResult result = unpackPackage(zip, workshop);
    ASSERT_TRUE(result.folder) << result.error.toStdString();
    EXPECT_EQ(*result.folder, workshop + QStringLiteral("/Tavrino"));
    EXPECT_EQ(checkUnpackedFolder(*result.folder, QStringLiteral("1.2")), std::nullopt);
    EXPECT_EQ(testing::runInstalled(*result.folder), QStringLiteral("1.2"));
    EXPECT_FALSE(QFileInfo(*result.folder + QStringLiteral("/assets/readme.txt")).isExecutable());
}

TEST(PackageUnpacker, RefusesArchivesThatReachOutsideOrHoldSpecialFiles)
{
    const QList<ZipEntry> good = testing::folderEntries(QStringLiteral("1.2"));
    struct Case
    {
        const char *name;
        ZipEntry extra;
        qint64 limit = kMaxUnpackedBytes;
    };
    const Case cases[] = {
        {"parent segment", {QStringLiteral("Tavrino/../../evil"), "x"}},
        {"parent at the top", {QStringLiteral("../evil"), "x"}},
        {"absolute path", {QStringLiteral("/tmp/evil"), "x"}},
        {"dot segment", {QStringLiteral("Tavrino/./x"), "x"}},
        {"backslash", {QStringLiteral("Tavrino\\..\\evil"), "x"}},
        {"outside the top folder", {QStringLiteral("Other/x"), "x"}},
        {"symbolic link", {QStringLiteral("Tavrino/link"), "/etc/passwd", 0120777}},
        {"character device", {QStringLiteral("Tavrino/dev"), "", 020644}},
        {"fifo", {QStringLiteral("Tavrino/fifo"), "", 010644}},
        {"larger than allowed", {QStringLiteral("Tavrino/big"), QByteArray(4096, 'a')}, 4000},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString zip = dir.filePath(QStringLiteral("p.zip"));
        ASSERT_TRUE(testing::writeZip(zip, QList<ZipEntry>(good) << c.extra)) << c.name;
        const QString workshop = dir.filePath(QStringLiteral("a/b/workshop"));
        QDir().mkpath(workshop);
        const UnpackResult result = unpackPackage(zip, workshop, c.limit);
        EXPECT_FALSE(result.folder) << c.name;
        EXPECT_FALSE(result.error.isEmpty()) << c.name;
        // Nothing at all is written: the archive is checked before the first entry.
        EXPECT_TRUE(QDir(workshop).isEmpty()) << c.name;
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("a/evil")))) << c.name;
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("evil")))) << c.name;
    }
}

TEST(PackageUnpacker, ChecksTheUnpackedFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Tavrino"));
    testing::writeInstalledFolder(folder, QStringLiteral("1.2"));
    EXPECT_EQ(checkUnpackedFolder(folder, QStringLiteral("1.2")), std::nullopt);
    // An older (but signed) folder offered as the new version.
    EXPECT_NE(checkUnpackedFolder(folder, QStringLiteral("1.3")), std::nullopt);
    QFile::setPermissions(
        folder + QStringLiteral("/bin/tavrino"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_NE(checkUnpackedFolder(folder, QStringLiteral("1.2")), std::nullopt);
    QFile::remove(folder + QStringLiteral("/bin/tavrino"));
    EXPECT_NE(checkUnpackedFolder(folder, QStringLiteral("1.2")), std::nullopt);
    QFile::remove(folder + QStringLiteral("/tavrino-install.json"));
    EXPECT_NE(checkUnpackedFolder(folder, QStringLiteral("1.2")), std::nullopt);
}

TEST(InstallFolder, SystemPathsAreThePackageManagers)
{
    struct Case
    {
        const char *path;
        bool system;
    };
    const Case cases[] = {
        {"/usr", true},
        {"/usr/lib/tavrino", true},
        {"/opt/Tavrino", true},
        {"/snap/t", true},
        {"/bin", true},
        {"/sbin/x", true},
        {"/lib/x", true},
        {"/usrx/Tavrino", false},
        {"/optional/Tavrino", false},
        {"/home/a/usr/Tavrino", false},
        {"/tmp/Tavrino", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::isSystemPath(QString::fromLatin1(c.path)), c.system) << c.path;
}

TEST(InstallFolder, OnlyAManifestedWritableFolderIsReplaceable)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Tavrino"));
    testing::writeInstalledFolder(folder, QStringLiteral("1.0"));
    const platform::InstallFolder found
        = platform::detectInstallFolder(folder + QStringLiteral("/bin/tavrino"));
    EXPECT_TRUE(found.replaceable) << found.reason.toStdString();
    EXPECT_EQ(found.folder, QFileInfo(folder).canonicalFilePath());
    EXPECT_EQ(found.workshop,
        QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/.tavrino-update"));
    // The write probe leaves nothing behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList {QStringLiteral("Tavrino")});

    // A link to the executable counts where the file really lies.
    QFile::link(folder + QStringLiteral("/bin/tavrino"), dir.filePath(QStringLiteral("tavrino")));
    EXPECT_EQ(platform::detectInstallFolder(dir.filePath(QStringLiteral("tavrino"))).folder,
        found.folder);

    // A build tree: no manifest.
    QFile::remove(folder + QStringLiteral("/tavrino-install.json"));
    const platform::InstallFolder tree
        = platform::detectInstallFolder(folder + QStringLiteral("/bin/tavrino"));
    EXPECT_FALSE(tree.replaceable);
    EXPECT_FALSE(tree.reason.isEmpty());
}

TEST(InstallFolder, AFolderBesideWhichNothingCanBeWrittenIsNotReplaceable)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into read-only folders";
    QTemporaryDir dir;
    const QString parent = dir.filePath(QStringLiteral("apps"));
    testing::writeInstalledFolder(parent + QStringLiteral("/Tavrino"), QStringLiteral("1.0"));
    QFile::setPermissions(parent, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const platform::InstallFolder found
        = platform::detectInstallFolder(parent + QStringLiteral("/Tavrino/bin/tavrino"));
    QFile::setPermissions(
        parent, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(found.replaceable);
    EXPECT_TRUE(found.reason.startsWith(QStringLiteral("kein Schreibrecht in ")));
}

} // namespace
} // namespace tav::update
