/*
 * Checks how image references made of "bild:", 64 lowercase hex digits and a known extension are
 * judged, and how the store files bytes under their SHA-256 digest. The first two tests run text
 * functions over tables and need no files. The others share a fixture that gives each test a fresh
 * temporary directory, with the store in its "data" subdirectory and the test's own files beside
 * it.
 */
#include "brainstorm/images/image_ref.h"
#include "brainstorm/images/image_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tav::brainstorm {
namespace {

const QString kHash = QString(64, u'a');

TEST(ImageRefs, ReferenceForm)
{
    // Each invalid row breaks the form in its own way: an unknown, uppercase, empty or absent
    // extension, 63 digits instead of 64, uppercase digits, or path parts before or after the
    // digest.
    const struct
    {
        QString text;
        bool valid;
    } rows[] {
        {QStringLiteral("bild:") + kHash + QStringLiteral(".png"), true},
        {QStringLiteral("bild:") + kHash + QStringLiteral(".heif"), true},
        {QStringLiteral("bild:") + kHash + QStringLiteral(".exe"), false},
        {QStringLiteral("bild:") + kHash + QStringLiteral(".PNG"), false},
        {QStringLiteral("bild:") + kHash + QStringLiteral("."), false},
        {QStringLiteral("bild:") + kHash, false},
        {QStringLiteral("bild:") + QString(63, u'a') + QStringLiteral(".png"), false},
        {QStringLiteral("bild:") + QString(64, u'A') + QStringLiteral(".png"), false},
        {QStringLiteral("bild:../../x"), false},
        {QStringLiteral("bild:") + kHash + QStringLiteral(".png/../../x"), false},
        {QStringLiteral("/tmp/a.png"), false},
    };
    for (const auto &row : rows)
        EXPECT_EQ(isValidImageRef(row.text), row.valid) << row.text.toStdString();
    // The hash is cut out without validation: "abc" is returned although it is far too short, with
    // or without an extension. The prefix must stand at the very start, so a path containing it
    // gives nothing.
    EXPECT_EQ(imageRefHash(QStringLiteral("bild:abc.png")), QStringLiteral("abc"));
    EXPECT_EQ(imageRefHash(QStringLiteral("bild:abc")), QStringLiteral("abc"));
    EXPECT_EQ(imageRefHash(QStringLiteral("/a/bild:abc")), std::nullopt);
}

TEST(ImageRefs, MimeTypesAndExtensions)
{
    // Unknown and absent extensions fall back to PNG in both columns. "/x/.jpg" counts as a name
    // without an extension, and "scan.heif" keeps its extension although its type is image/heic.
    const struct
    {
        const char *path, *mime, *stored;
    } rows[] {
        {"photo.JPG", "image/jpeg", "jpg"},
        {"scan.heif", "image/heic", "heif"},
        {"/x/.jpg", "image/png", "png"},
        {"notes.tar.gz", "image/png", "png"},
        {"a.webp", "image/webp", "webp"},
        {"a.bmp", "image/bmp", "bmp"},
        {"a.gif", "image/gif", "gif"},
        {"noext", "image/png", "png"},
        {"run.exe", "image/png", "png"},
    };
    for (const auto &row : rows) {
        const QString path = QString::fromUtf8(row.path);
        EXPECT_EQ(imageMimeType(path), QString::fromUtf8(row.mime)) << row.path;
        EXPECT_EQ(
            storeExtension(pathExtension(path).value_or(QString())), QString::fromUtf8(row.stored))
            << row.path;
    }
}

class ImageStoreTest : public ::testing::Test
{
protected:
    QString file(const QString &name, const QByteArray &bytes)
    {
        // The file lands beside the store's "data" directory, not in it. QFile closes when the
        // method returns, so the bytes are on disk before the caller uses the path.
        const QString path = m_dir.path() + u'/' + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Must be declared before m_store, whose initializer reads this path. It is also destroyed
    // last and then removes the directory.
    QTemporaryDir m_dir;
    ImageStore m_store {m_dir.path() + QStringLiteral("/data")};
};

TEST_F(ImageStoreTest, EqualBytesAreStoredOnceUnderOneReference)
{
    const QString a = m_store.storeImageBytes("img", QStringLiteral("PNG"));
    const QString b = m_store.storeImageBytes("img", QStringLiteral(".png"));
    // Case, a leading dot and a missing extension make no difference; all three calls must give
    // the same ".png" reference.
    const QString c = m_store.storeImageBytes("img", QString());
    EXPECT_EQ(a, QStringLiteral("bild:") + sha256Hex("img") + QStringLiteral(".png"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    EXPECT_EQ(m_store.storeImageBytes("img", QStringLiteral("exe")), a);
    // Hidden files are listed too, so a leftover dot file from writing would show up here as a
    // second entry.
    EXPECT_EQ(QDir(m_store.imagesDirectory()).entryList(QDir::Files | QDir::Hidden),
        QStringList {sha256Hex("img") + QStringLiteral(".png")});
}

TEST_F(ImageStoreTest, TooLargeIsRefusedBeforeWriting)
{
    try {
        // One byte over the limit. ADD_FAILURE records the failure without throwing an ImageError,
        // so the handler below cannot hide it.
        m_store.storeImageBytes(QByteArray(kMaxImageBytes + 1, 'x'), QStringLiteral("png"));
        ADD_FAILURE() << "stored";
    } catch (const ImageError &e) {
        EXPECT_STREQ(e.what(), "Image too large (at most 10 MB)");
    }
    EXPECT_FALSE(QDir(m_store.imagesDirectory()).exists());
}

// Which imagePath leads to which file: only valid references and picked regular files within
// the limit; nothing else is touched.
TEST_F(ImageStoreTest, ResolveOnlyWhatMayBeRead)
{
    const QString ref = m_store.storeImageBytes("img", QStringLiteral("png"));
    const QString picked = file(QStringLiteral("picked.png"), "p");
    const QString unpicked = file(QStringLiteral("other.png"), "o");
    const QString big = file(QStringLiteral("big.png"), QByteArray(kMaxImageBytes + 1, 'b'));
    const QString fifo = m_dir.path() + QStringLiteral("/pipe.png");
    // Asserted, because without the pipe its row would pass merely for naming a missing file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = m_dir.path() + QStringLiteral("/folder.png");
    QDir().mkpath(folder);
    // A file at the place "bild:../../x" would name, were it taken as a path.
    file(QStringLiteral("x"), "escape");
    // The large file, the pipe and the folder count as picked, so their refusal must come from
    // size or kind. Only other.png is refused for not being picked.
    const QSet<QString> pickedPaths {picked, big, fifo, folder};

    const struct
    {
        QString path;
        std::optional<QString> file;
    } rows[] {
        {ref, *m_store.imageFileFor(ref)},
        {QStringLiteral("bild:") + sha256Hex("missing") + QStringLiteral(".png"), std::nullopt},
        {QStringLiteral("bild:../../x"), std::nullopt},
        {QStringLiteral("bild:") + sha256Hex("img").left(63) + QStringLiteral(".png"),
            std::nullopt},
        {QStringLiteral("bild:") + sha256Hex("img") + QStringLiteral(".exe"), std::nullopt},
        {picked, picked},
        {unpicked, std::nullopt},
        {big, std::nullopt},
        {fifo, std::nullopt},
        {folder, std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        EXPECT_EQ(m_store.resolveImageFile(row.path, pickedPaths), row.file);
        // readImage never blocks on the pipe and refuses what resolve refuses.
        try {
            const std::optional<QByteArray> bytes = m_store.readImage(row.path, pickedPaths);
            EXPECT_EQ(bytes.has_value(), row.file.has_value());
        } catch (const ImageError &) {
            // A refusal may be an empty result or an ImageError; a throw for a row that names a
            // file fails here.
            EXPECT_FALSE(row.file);
        }
    }
}

TEST_F(ImageStoreTest, FetchedBytesAreKeptOnlyWhenTheyMatch)
{
    const QString ref = QStringLiteral("bild:") + sha256Hex("real") + QStringLiteral(".jpg");
    EXPECT_EQ(m_store.keepFetchedImage(ref, "forged"), std::nullopt);
    // The mismatch is found before the images directory is even created.
    EXPECT_FALSE(QDir(m_store.imagesDirectory()).exists());
    EXPECT_EQ(m_store.keepFetchedImage(ref, "real"), m_store.imageFileFor(ref));
    // A stored reference resolves with an empty set of picked paths; picking matters for plain
    // paths.
    EXPECT_EQ(m_store.resolveImageFile(ref, {}), m_store.imageFileFor(ref));

    const QString key = sha256Hex("face");
    EXPECT_EQ(m_store.keepFetchedAvatar(key, "other"), std::nullopt);
    // avatarFileFor names the place a key would have, while cachedAvatarFile answers only once the
    // file is there.
    EXPECT_EQ(m_store.cachedAvatarFile(key), std::nullopt);
    EXPECT_EQ(m_store.keepFetchedAvatar(key, "face"), m_store.avatarFileFor(key));
    EXPECT_EQ(m_store.cachedAvatarFile(key), m_store.avatarFileFor(key));
    // A key must be a lowercase digest, so neither its uppercase form nor a URL is turned into a
    // file name.
    EXPECT_EQ(m_store.avatarFileFor(key.toUpper()), std::nullopt);
    EXPECT_EQ(m_store.avatarFileFor(QStringLiteral("https://x/a.png")), std::nullopt);
}

} // namespace
} // namespace tav::brainstorm
