/*
 * Checks which directory holds the data and which rights it gets. The path tests set
 * TAVRINO_DATA_DIR and HOME through EnvGuard and compare the resulting strings; the others work on
 * real directories below a QTemporaryDir and read the modes back with stat. A directory at the
 * default place is tightened to 0700, while an existing one chosen by the user keeps its mode and
 * yields a warning if others have rights on it. The environment belongs to the whole process, so
 * tests that change it must not run in parallel threads.
 */
#include "base/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace tav {
namespace {

// Sets or unsets an environment variable for the life of the object.
class EnvGuard
{
public:
    // Only the pointer to the name is kept, so the name has to outlive the guard; the tests pass
    // literals. The old value is copied, since setenv may invalidate the text that getenv
    // returned.
    EnvGuard(const char *name, std::optional<std::string> value)
        : m_name(name)
    {
        if (const char *old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~EnvGuard()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char *m_name;
    // Has no value when the variable was not set at all; the destructor then unsets it again
    // instead of leaving an empty one behind.
    std::optional<std::string> m_old;
};

TEST(PathsTest, DataDirectoryRule)
{
    struct Case
    {
        std::optional<std::string> dataDir;
        std::optional<std::string> home;
        const char *expected;
    };
    // A path in TAVRINO_DATA_DIR is used as it stands, even a relative one. Without it,
    // .tavrino_data is placed below HOME, or below /tmp when HOME is unset.
    const Case cases[] = {
        {"/srv/tav", "/home/ann", "/srv/tav"},
        {"", "/home/ann", "/home/ann/.tavrino_data"},
        {std::nullopt, "/home/ann", "/home/ann/.tavrino_data"},
        {std::nullopt, std::nullopt, "/tmp/.tavrino_data"},
        {"", std::nullopt, "/tmp/.tavrino_data"},
        {"relative/dir", std::nullopt, "relative/dir"},
    };
    for (const auto &c : cases) {
        EnvGuard data("TAVRINO_DATA_DIR", c.dataDir);
        EnvGuard home("HOME", c.home);
        EXPECT_EQ(dataDirectory().toStdString(), c.expected);
    }
}

TEST(PathsTest, ProfileDirectoryJoinsWithoutNormalising)
{
    // The slash at the end of the variable meets the one before profiles, and both stay: the parts
    // are joined as plain text.
    EnvGuard data("TAVRINO_DATA_DIR", "/srv/tav/");
    EXPECT_EQ(profileDirectory(QStringLiteral("1718000000000000")).toStdString(),
        "/srv/tav//profiles/1718000000000000");
}

TEST(PathsTest, CreatedDirectoriesAreReadableByTheUserOnly)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QString nested = tmp.path() + QStringLiteral("/a/b/c");
    ASSERT_TRUE(ensurePrivateDirectory(nested));
    // The parents created on the way must be private too, not just the last directory.
    for (QString p : {tmp.path() + "/a", tmp.path() + "/a/b", nested}) {
        struct stat st
        {
        };
        ASSERT_EQ(::stat(p.toUtf8().constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << p.toStdString();
    }
    EXPECT_TRUE(ensurePrivateDirectory(nested)); // existing is fine
}

TEST(PathsTest, DataDirectoryIsMadePrivateOrWarnedAbout)
{
    struct Case
    {
        bool chosenByUser; // through TAVRINO_DATA_DIR
        std::optional<mode_t> existingMode; // none: the directory is missing
        mode_t expectedMode;
        bool warns;
    };
    const Case cases[] = {
        {false, std::nullopt, 0700, false},
        {false, 0700, 0700, false},
        {false, 0755, 0700, false},
        {false, 0750, 0700, false},
        {true, std::nullopt, 0700, false},
        {true, 0700, 0700, false},
        {true, 0755, 0755, true},
        {true, 0710, 0710, true},
    };
    for (const Case &c : cases) {
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        const QString dir = tmp.path() + QStringLiteral("/data");
        const QByteArray native = QFile::encodeName(dir);
        if (c.existingMode) {
            ASSERT_EQ(::mkdir(native.constData(), 0700), 0);
            // mkdir filters its mode through the umask, so a separate chmod sets the exact mode.
            ASSERT_EQ(::chmod(native.constData(), *c.existingMode), 0);
        }
        const std::optional<QString> warning = secureDataDirectory(dir, c.chosenByUser);
        struct stat st
        {
        };
        ASSERT_EQ(::stat(native.constData(), &st), 0);
        // The label shows the mode in decimal: 0755 appears as 493.
        const std::string label = std::string(c.chosenByUser ? "chosen " : "default ")
            + (c.existingMode ? std::to_string(*c.existingMode) : "missing");
        EXPECT_EQ(st.st_mode & 0777, c.expectedMode) << label;
        EXPECT_EQ(warning.has_value(), c.warns) << label;
        if (warning && c.existingMode == mode_t(0755)) {
            EXPECT_EQ(warning->toStdString(),
                "data directory " + dir.toStdString()
                    + " is open to other users (mode 0755); only its owner should have rights on "
                      "it");
        }
    }
}

TEST(PathsTest, SecureDataDirectoryFollowsTheEnvironment)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString home = tmp.path() + QStringLiteral("/home");
    const QString chosen = tmp.path() + QStringLiteral("/chosen");
    // mkdir creates one level at a time, so home comes before the directory inside it.
    for (const QString &dir : {home, home + QStringLiteral("/.tavrino_data"), chosen}) {
        ASSERT_EQ(::mkdir(QFile::encodeName(dir).constData(), 0700), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0755), 0);
    }
    EnvGuard homeVar("HOME", home.toStdString());
    {
        EnvGuard data("TAVRINO_DATA_DIR", chosen.toStdString());
        EXPECT_TRUE(secureDataDirectory().has_value());
    }
    {
        EnvGuard data("TAVRINO_DATA_DIR", "");
        EXPECT_FALSE(secureDataDirectory().has_value());
        EXPECT_EQ(QFileInfo(home + QStringLiteral("/.tavrino_data")).permissions()
                & (QFile::ReadOther | QFile::ReadGroup),
            QFileDevice::Permissions());
    }
}

} // namespace
} // namespace tav
