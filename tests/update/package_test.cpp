/*
 * Checks the way from a downloaded archive to a folder that can take the place of the installed
 * one: the signature over the archive's bytes, the unpacking into a workshop folder, the check of
 * the unpacked folder, and the decision whether an installation may be replaced at all. The
 * signature can be checked over a file, over bytes in memory, or piece by piece, and the tests
 * hold these ways to the same verdict. Keys, archives and folders are made afresh inside the tests
 * that need them.
 */
#include "platform/install_folder.h"
#include "services/update/package_signature.h"
#include "services/update/package_unpacker.h"
#include "update_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>
#include <thread>

#include <unistd.h>

namespace tav::update {
namespace {

using testing::ZipEntry;

// A signature travels as Base64 text of 64 bytes and a key is 32 raw bytes. Wrong lengths and text
// that is not Base64 have to end in a plain false, just like a signature that does not match.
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
    // Closing writes out what QFile still buffers. Without it the check could read a shorter file
    // than the one signed.
    file.close();
    const QString good = testing::sign(bytes, key);
    QByteArray flipped = QByteArray::fromBase64(good.toLatin1());
    // Flips the lowest bit of one byte, so the length and the Base64 form stay right and only the
    // signature itself is wrong.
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
        // The file and the same bytes in memory have to give the same answer for each row.
        EXPECT_EQ(verifyPackageSignature(path, c.signature, c.publicKey), c.valid) << c.name;
        EXPECT_EQ(verifySignature(bytes, c.signature, c.publicKey), c.valid) << c.name;
    }
    // One byte more or less is another file.
    EXPECT_FALSE(verifySignature(bytes + 'x', good, key.publicKey));
    EXPECT_FALSE(verifySignature(bytes.chopped(1), good, key.publicKey));
    EXPECT_FALSE(
        verifyPackageSignature(dir.filePath(QStringLiteral("missing")), good, key.publicKey));
    // Decoding undoes the Base64 form exactly, and a key of 31 bytes yields no key instead of a
    // short one.
    EXPECT_EQ(decodePublicKey(QString::fromLatin1(key.publicKey.toBase64())), key.publicKey);
    EXPECT_EQ(
        decodePublicKey(QString::fromLatin1(key.publicKey.left(31).toBase64())), std::nullopt);
}

// The check fed as a download comes in gives the verdict of the whole-file check, however the
// bytes are cut into pieces.
TEST(PackageSignature, TheCheckFedPieceByPieceGivesTheWholeFileVerdict)
{
    const testing::KeyPair key = testing::makeKeyPair();
    const testing::KeyPair other = testing::makeKeyPair();
    // The size is no multiple of the smaller pieces used below, so their last piece is a short
    // one: 300,001 bytes leave 37,857 after four pieces of 65,536, and 62 after 307 pieces of 977.
    // A piece of 1 MiB takes everything at once.
    QByteArray bytes(300'001, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7919) >> 3);
    const QString good = testing::sign(bytes, key);
    const QByteArray raw = QByteArray::fromBase64(good.toLatin1());
    const auto encoded = [](const QByteArray &b) { return QString::fromLatin1(b.toBase64()); };
    // A signature is R in bytes 0 to 31, followed by S in bytes 32 to 63, so position 3 damages R
    // and position 40 damages S.
    const auto flipped = [&](int at) {
        QByteArray b = raw;
        b[at] = char(b[at] ^ 1);
        return encoded(b);
    };
    // S + the group order: the same point equation holds, but S is not the canonical scalar.
    const unsigned char order[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c,
        0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10};
    QByteArray widened = raw;
    // Adds two little-endian numbers byte by byte. The low eight bits stay and the rest moves on:
    // 0xf0 + 0xed = 0x1dd leaves 0xdd and carries 1. S is below the order, which is itself below
    // 2^253, so the sum fits into 32 bytes and no carry is lost at the end.
    unsigned carry = 0;
    for (int i = 0; i < 32; ++i) {
        carry += unsigned(quint8(raw[32 + i])) + order[i];
        widened[32 + i] = char(carry & 0xff);
        carry >>= 8;
    }
    // A point of small order (the neutral element) in place of R, and as the key.
    QByteArray neutral(32, '\0');
    // A point is encoded by its y coordinate, lowest byte first. The neutral element has y = 1,
    // hence a 1 followed by zeros.
    neutral[0] = 1;
    QByteArray smallR = raw;
    smallR.replace(0, 32, neutral);

    struct Case
    {
        const char *name;
        QString signature;
        QByteArray publicKey;
        QByteArray bytes;
    };
    // The changed byte really differs: at 150,000 the pattern holds 150,000 * 7919 >> 3 =
    // 148,481,250, whose low byte is 0xe2 and not 0x01.
    const Case cases[] = {
        {"good", good, key.publicKey, bytes},
        {"R flipped", flipped(3), key.publicKey, bytes},
        {"S flipped", flipped(40), key.publicKey, bytes},
        {"S plus the order", encoded(widened), key.publicKey, bytes},
        {"R of small order", encoded(smallR), key.publicKey, bytes},
        {"key of small order", good, neutral, bytes},
        {"other key", good, other.publicKey, bytes},
        {"short key", good, key.publicKey.left(31), bytes},
        {"63 bytes", encoded(raw.left(63)), key.publicKey, bytes},
        {"not base64", QStringLiteral("%%%%"), key.publicKey, bytes},
        {"a byte more", good, key.publicKey, bytes + 'x'},
        {"a byte less", good, key.publicKey, bytes.chopped(1)},
        {"one byte changed", good, key.publicKey, QByteArray(bytes).replace(150'000, 1, "\x01")},
        {"nothing", good, key.publicKey, QByteArray()},
    };
    for (const Case &c : cases) {
        const bool whole = verifySignature(c.bytes, c.signature, c.publicKey);
        // The name sets the expected verdict, so only the row called "good" may pass. Renaming
        // that row breaks the test.
        EXPECT_EQ(whole, std::string_view(c.name) == "good") << c.name;
        for (const qsizetype piece : {qsizetype(1) << 20, qsizetype(65'536), qsizetype(977)}) {
            PackageSignatureCheck check(c.signature, c.publicKey);
            // For the row "nothing" the loop does not run, and the verdict is asked for without a
            // single add.
            for (qsizetype at = 0; at < c.bytes.size(); at += piece)
                check.add(c.bytes.constData() + at, std::min(piece, c.bytes.size() - at));
            EXPECT_EQ(check.verified(), whole) << c.name << " in pieces of " << piece;
            // The check has ended: asked again, it holds nothing.
            EXPECT_FALSE(check.verified()) << c.name;
        }
        // On a thread of its own, fed through two buffers of 4 KiB that go back and forth: the
        // same verdict, and a feeder that found no free buffer is told when one came back.
        std::atomic<int> drained = 0;
        BackgroundSignatureCheck background(c.signature, c.publicKey, 2, 4096, [&] { ++drained; });
        for (qsizetype at = 0; at < c.bytes.size();) {
            // Read before asking for a buffer. If one comes back between the failed request and
            // the wait, the count already differs and the wait ends at once. Read after the
            // request, that change could be missed and the loop would spin forever.
            const int before = drained;
            QByteArray buffer = background.takeBuffer();
            if (buffer.isNull()) {
                while (drained == before)
                    std::this_thread::yield();
                continue;
            }
            ASSERT_EQ(buffer.size(), 4096);
            const qsizetype used = std::min<qsizetype>(4096, c.bytes.size() - at);
            std::memcpy(buffer.data(), c.bytes.constData() + at, size_t(used));
            // The buffer keeps its full size, and the second argument says how much of it counts.
            // The last one carries 300,001 - 73 * 4096 = 993 bytes in the "good" row.
            background.add(std::move(buffer), used);
            at += used;
        }
        EXPECT_EQ(background.verified(), whole) << c.name << " on its own thread";
    }
    // An empty package signed as such.
    const QString empty = testing::sign(QByteArray(), key);
    // No add at all is valid here because zero bytes are what was signed. The row "nothing" above
    // has the same empty input with a signature over other bytes, and fails.
    PackageSignatureCheck check(empty, key.publicKey);
    EXPECT_TRUE(check.verified());
}

TEST(PackageUnpacker, UnpacksTheFolderWithItsExecutable)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("p.zip"));
    QList<ZipEntry> entries = testing::folderEntries(QStringLiteral("1.2"));
    // The mode is a Unix one in octal: 04 in front marks a directory, and 0755 are its
    // permissions. An entry for the folder itself must not disturb the files that follow it.
    entries.prepend({QStringLiteral("Tavrino/"), {}, 040755});
    ASSERT_TRUE(testing::writeZip(zip, entries));
    const QString workshop = dir.filePath(QStringLiteral("workshop"));
    QDir().mkpath(workshop);
    const UnpackResult result = unpackPackage(zip, workshop);
    ASSERT_TRUE(result.folder) << result.error.toStdString();
    EXPECT_EQ(*result.folder, workshop + QStringLiteral("/Tavrino"));
    EXPECT_EQ(checkUnpackedFolder(*result.folder, QStringLiteral("1.2")), std::nullopt);
    EXPECT_EQ(testing::runInstalled(*result.folder), QStringLiteral("1.2"));
    // The permissions are kept apart per file: the program can be run, while a plain asset does
    // not become executable.
    EXPECT_FALSE(QFileInfo(*result.folder + QStringLiteral("/assets/readme.txt")).isExecutable());
}

TEST(PackageUnpacker, RefusesArchivesThatReachOutsideOrHoldSpecialFiles)
{
    const QList<ZipEntry> good = testing::folderEntries(QStringLiteral("1.2"));
    struct Case
    {
        const char *name;
        ZipEntry extra;
        // Rows without a limit of their own get the normal one, so they can only be refused for
        // what their name says.
        qint64 limit = kMaxUnpackedBytes;
    };
    // The leading octal digits of a mode give the file type: 012 is a symbolic link, 02 a
    // character device, 01 a fifo. In the last row the extra file alone, with 4096 bytes, is over
    // the limit of 4000.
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
        // The bad entry comes after the good ones. An unpacker that checked each entry just before
        // writing it would already have left files in the workshop.
        ASSERT_TRUE(testing::writeZip(zip, QList<ZipEntry>(good) << c.extra)) << c.name;
        // Lies several folders deep, so a path that climbs out by one level would still end inside
        // the temporary directory.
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

// The folder is damaged step by step and never repaired, so the order counts: first the wrong
// version is asked for, then the program loses its executable bit, then the program goes, then the
// manifest.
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
    // Whole path segments are compared, and only from the root: "/usr/lib/tavrino" lies below
    // "/usr", while "/usrx/Tavrino" merely starts with the same letters and "/home/a/usr/Tavrino"
    // has the segment further down.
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
    // The result is a canonical path, so the expected one is made canonical too. The temporary
    // directory may itself be reached through a link.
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
    // The executable is still in its place. Only the missing manifest turns the folder into one
    // that must not be replaced.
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
    // The parent can still be entered and listed, but takes no new entries. The installed folder
    // inside stays writable, so the refusal has to come from looking beside it.
    QFile::setPermissions(parent, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const platform::InstallFolder found
        = platform::detectInstallFolder(parent + QStringLiteral("/Tavrino/bin/tavrino"));
    // Given back before the expectations, since QTemporaryDir could not delete the folder's
    // contents otherwise.
    QFile::setPermissions(
        parent, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(found.replaceable);
    EXPECT_TRUE(found.reason.startsWith(QStringLiteral("kein Schreibrecht in ")));
}

} // namespace
} // namespace tav::update
