/*
 * Opens and closes the boxes that belong to one account, one profile at a time. open() checks the
 * id, closes the previous profile, prepares the directory, moves in box files from the data
 * directory, then starts the engine and opens each box listed in boxSpecs(). m_openProfileId is
 * set as the last step, so a profile counts as open only once its boxes are.
 */
#include "model/repositories/profile_storage.h"

#include "base/paths.h"
#include "model/forms/record_adapters.h"
#include "model/records/board.h"
#include "model/records/brainstorm.h"
#include "model/records/brainstorm_node.h"
#include "model/records/daily_stats.h"
#include "model/records/event.h"
#include "model/records/folder.h"
#include "model/records/space.h"
#include "model/records/tag.h"
#include "model/records/task.h"
#include "model/records/user_settings.h"
#include "store/zell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>
#include <system_error>

namespace tav::model {

namespace {

struct BoxSpec
{
    const char *name;
    store::ValueType type;
};

// The one table behind both open() and profileBoxNames(): a box added here is opened and listed
// without further change.
const std::vector<BoxSpec> &boxSpecs()
{
    static const std::vector<BoxSpec> specs = {
        {"events", store::ValueType::of<Event>()},
        {"tasks", store::ValueType::of<Task>()},
        {"boards", store::ValueType::of<Board>()},
        {"mindmap_nodes", store::ValueType::of<BrainstormNode>()},
        {"brainstorms", store::ValueType::of<Brainstorm>()},
        {"brainstorm_folders", store::ValueType::of<Folder>()},
        {"stats", store::ValueType::of<DailyStats>()},
        {"settings", store::ValueType::of<UserSettings>()},
        {"tags", store::ValueType::of<Tag>()},
        {"categories", store::ValueType::of<EventCategory>()},
        {"spaces", store::ValueType::of<Space>()},
        {"ai_config", store::ValueType::any()},
        {"ui_state", store::ValueType::any()},
    };
    return specs;
}

bool isLegacyFile(const QFileInfo &entry)
{
    if (!entry.isFile())
        return false;
    const QString name = entry.fileName();
    // This lock file stays in the data directory although its ending would match below.
    if (name == QLatin1String("tavrino.lock"))
        return false;
    return name.endsWith(QLatin1String(".zell")) || name.endsWith(QLatin1String(".lock"));
}

[[noreturn]] void fail(const QString &what)
{
    throw std::runtime_error(what.toStdString());
}

} // namespace

const QStringList &profileBoxNames()
{
    static const QStringList names = [] {
        QStringList n;
        for (const auto &spec : boxSpecs())
            n << QString::fromLatin1(spec.name);
        return n;
    }();
    return names;
}

bool isValidAccountId(const QString &accountId)
{
    if (accountId.isEmpty())
        return false;
    // Compares with ASCII 0 to 9, since QChar::isDigit() also accepts digits of other scripts. 007
    // passes; 12a and -1 do not. The id goes into profileDirectory(), so separators and dots are
    // refused here.
    for (QChar c : accountId)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

ProfileStorage::ProfileStorage(store::Zell &engine)
    : m_engine(engine)
{ }

void ProfileStorage::open(const QString &accountId)
{
    if (!isValidAccountId(accountId))
        throw std::invalid_argument("Invalid account id: " + accountId.toStdString());
    if (m_openProfileId == accountId)
        return;
    if (m_openProfileId)
        close();

    const QString dir = profileDirectory(accountId);
    try {
        if (!ensurePrivateDirectory(dir))
            fail(QStringLiteral("Cannot create directory ") + dir);
        // Must run before the engine starts on the directory, so that the boxes opened below find
        // the moved files in place.
        adoptLegacyBoxFiles(dataDirectory(), dir);
        m_engine.initDatabase(QFile::encodeName(dir).toStdString());
        registerAppAdapters(m_engine);
        for (const auto &spec : boxSpecs())
            m_engine.openBox(spec.name, spec.type);
    } catch (...) {
        // Never leave part of a profile open: the next account must not see these boxes.
        try {
            // A second failure while closing is swallowed so that the rethrow below passes on the
            // first one. The id is unset at this point, so a later open() of the same account
            // starts afresh.
            m_engine.closeAllBoxes();
        } catch (...) { }
        throw;
    }
    m_openProfileId = accountId;
}

void ProfileStorage::close()
{
    m_engine.closeAllBoxes();
    m_openProfileId.reset();
}

void ProfileStorage::adoptLegacyBoxFiles(
    const QString &dataDirectory, const QString &profileDirectory)
{
    QDir data(dataDirectory);
    if (!data.exists())
        return;
    QDir profile(profileDirectory);
    const QFileInfoList own = profile.entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    // A profile that already has a box file takes nothing; lock files alone do not count.
    for (const QFileInfo &entry : own)
        if (entry.fileName().endsWith(QLatin1String(".zell")))
            return;
    const QFileInfoList entries
        = data.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        if (!isLegacyFile(entry))
            continue;
        const QString target = profileDirectory + QLatin1Char('/') + entry.fileName();
        // QFile::rename() does not overwrite: a file of the same name in the profile directory
        // makes it return false, and open() throws.
        if (!QFile::rename(entry.filePath(), target))
            fail(QStringLiteral("Cannot move ") + entry.filePath() + QStringLiteral(" to ")
                + target);
    }
}

} // namespace tav::model
