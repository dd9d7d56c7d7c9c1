/*
 * Checks how a person's avatar is made up: the initials drawn when there is no picture, the choice
 * of where a picture may come from, and the widget that joins the two. A picture key goes to a
 * shared loader, which answers later through setResolvedFile(); until then the widget shows
 * initials. An answer counts only if its key is still the current one. Paths to local files are
 * accepted only for the user's own avatar. The loader is static, so the test that sets it also
 * clears it.
 */
#include "ui/presence/avatar.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tav::ui {
namespace {

// A well-formed image key: 64 hexadecimal digits in lower case.
const QString kKey
    = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

TEST(AvatarTest, Initials)
{
    struct Case
    {
        const char *name;
        const char *email;
        const char *initials;
    };
    const Case cases[] = {
        {"ada lovelace byron", "", "AL"},
        {"   ", "max.mustermann@example.com", "MM"},
        {"", "solo@example.com", "SE"},
        {"Grace", "g@x.y", "G"},
        {"", "", "?"},
        {"  ", " ", "?"},
        {"--- ...", "", "?"},
        {"jean-luc picard", "", "JL"},
        {"e\u0301mile zola", "", "E\u0301Z"}, // the combining accent stays with its letter
        {"\U0001F98A fox", "", "\U0001F98AF"}, // emoji outside the basic plane
        {"\U0001F98A", "", "\U0001F98A"},
        {"ß", "", "SS"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(avatarInitials(QString::fromUtf8(c.name), QString::fromUtf8(c.email)),
            QString::fromUtf8(c.initials))
            << c.name << " / " << c.email;

    EXPECT_DOUBLE_EQ(avatarInitialsScale(QStringLiteral("G")), 0.41);
    EXPECT_DOUBLE_EQ(avatarInitialsScale(QStringLiteral("AL")), 0.36);
    // The scale goes by UTF-16 units, not visible characters: one emoji takes two units and so
    // gets the smaller size meant for two letters.
    EXPECT_DOUBLE_EQ(avatarInitialsScale(QString::fromUtf8("\U0001F98A")), 0.36);
}

TEST(AvatarTest, ImageHash)
{
    EXPECT_TRUE(isImageHash(kKey));
    EXPECT_FALSE(isImageHash(kKey.toUpper()));
    EXPECT_FALSE(isImageHash(kKey.left(63)));
    EXPECT_FALSE(isImageHash(kKey + u'0'));
    EXPECT_FALSE(isImageHash(QString()));
}

TEST(AvatarTest, SourceChoice)
{
    using Kind = AvatarSource::Kind;
    // "resolved" is the file the loader has found for a key, if it has; "own" tells the user's own
    // avatar from a co-worker's. The default AvatarSource means no picture, so initials are shown.
    struct Case
    {
        std::optional<QString> avatar;
        std::optional<QString> resolved;
        bool own;
        AvatarSource expected;
    };
    const QString https = QStringLiteral("https://cdn.example.com/a.png");
    const QString http = QStringLiteral("http://cdn.example.com/a.png");
    const QString path = QStringLiteral("/home/me/me.png");
    const QString upper = QStringLiteral("HTTP://cdn.example.com/a.png");
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, {}},
        {QString(), std::nullopt, true, {}},
        {kKey, std::nullopt, false, {}}, // waits for the loader
        {kKey, QStringLiteral("/cache/k.png"), false, {Kind::file, QStringLiteral("/cache/k.png")}},
        {https, std::nullopt, false, {Kind::web, https}},
        {https, std::nullopt, true, {Kind::web, https}},
        {http, std::nullopt, false, {}}, // only https from co-workers
        {http, std::nullopt, true, {}},
        {path, std::nullopt, false, {}}, // a co-worker's path is not read
        {path, std::nullopt, true, {Kind::file, path}},
        {kKey.toUpper(), std::nullopt, true, {Kind::file, kKey.toUpper()}},
        {upper, std::nullopt, true, {Kind::file, upper}},
        {upper, std::nullopt, false, {}},
    };
    for (const Case &c : cases) {
        const AvatarSource got = avatarImageSource(c.avatar, c.resolved, c.own);
        EXPECT_EQ(got, c.expected)
            << c.avatar.value_or(QStringLiteral("<none>")).toStdString() << " own=" << c.own;
    }
}

TEST(AvatarTest, LoaderAndPictures)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("p.png"));
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));

    QList<std::pair<QString, QString>> asked;
    // Only records the request and does not answer it, so the test decides when the picture
    // arrives and for which key.
    Avatar::setImageLoader([&asked](Avatar *, const QString &key, const QString &user) {
        asked << std::make_pair(key, user);
    });

    Avatar avatar(
        {QStringLiteral("Kim Lee"), {}, kKey, QStringLiteral("u1")}, Qt::blue, Qt::white, 20);
    // The loader is asked during construction, so no event loop has to run before this check.
    EXPECT_EQ(asked.size(), 1);
    EXPECT_FALSE(avatar.showsPicture());
    EXPECT_EQ(avatar.initials(), QStringLiteral("KL"));
    // The key passed along matches the avatar's current one, so the file is accepted and replaces
    // the initials.
    avatar.setResolvedFile(kKey, picture);
    EXPECT_TRUE(avatar.showsPicture());

    // Name or colours alone keep the picture.
    avatar.setPerson({QStringLiteral("Kim Park"), {}, kKey, QStringLiteral("u1")});
    EXPECT_TRUE(avatar.showsPicture());
    EXPECT_EQ(asked.size(), 1);

    // Another key drops it and asks again.
    const QString other = QString(64, u'f');
    avatar.setPerson({QStringLiteral("Kim Park"), {}, other, QStringLiteral("u1")});
    EXPECT_FALSE(avatar.resolvedFile());
    EXPECT_FALSE(avatar.showsPicture());
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked.last().first, other);
    // The first person's picture, arriving late, is not shown for the second.
    avatar.setResolvedFile(kKey, picture);
    EXPECT_FALSE(avatar.resolvedFile());
    EXPECT_FALSE(avatar.showsPicture());

    // Without a user id the loader is not asked; an unreadable file shows the initials.
    Avatar noUser({QStringLiteral("A"), {}, kKey, std::nullopt}, Qt::blue, Qt::white, 16);
    EXPECT_EQ(asked.size(), 2);
    // The last field marks the avatar as the user's own, so the path is read directly without the
    // loader. The co-worker below has the same readable file but leaves that field at its default,
    // and gets initials.
    Avatar own({QStringLiteral("Me"), {}, picture, std::nullopt, true}, Qt::blue, Qt::white, 48);
    EXPECT_TRUE(own.showsPicture());
    Avatar coworker({QStringLiteral("Them"), {}, picture}, Qt::blue, Qt::white, 48);
    EXPECT_FALSE(coworker.showsPicture());
    Avatar missing(
        {QStringLiteral("Me"), {}, dir.filePath(QStringLiteral("none.png")), std::nullopt, true},
        Qt::blue, Qt::white, 48);
    EXPECT_FALSE(missing.showsPicture());
    // The loader holds a reference to the local list "asked" and would outlive it, so it is
    // removed before the test returns.
    Avatar::setImageLoader({});
}

} // namespace
} // namespace tav::ui
