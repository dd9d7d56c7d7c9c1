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
    EnvGuard(const char *name, std::optional<std::string> value) : m_name(name)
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
    for (QString p : {tmp.path() + "/a", tmp.path() + "/a/b", nested}) {
        struct stat st{};
        ASSERT_EQ(::stat(p.toUtf8().constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << p.toStdString();
    }
    EXPECT_TRUE(ensurePrivateDirectory(nested)); // existing is fine
}

} // namespace
} // namespace tav
