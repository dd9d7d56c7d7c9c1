/*
 * Funnels board writes through writeOrTell, which turns an exception into a false result, a log
 * entry, a re-read of the stores and a notice. changeTasks adds the undo recording around the
 * write, while change, undo and redo go without it. The runners wrap the same two paths for
 * callers that hold no BoardCommands.
 */
#include "boards/logic/board_commands.h"

#include "base/log.h"
#include "boards/logic/task_undo_history.h"
#include "model/repositories/stores.h"

#include <QPointer>

namespace tav::boards {

BoardCommands::BoardCommands(model::Stores &stores, TaskUndoHistory &history, QObject *parent)
    : QObject(parent)
    , m_stores(stores)
    , m_history(history)
{ }

namespace {

void tellFailure(model::Stores &stores, const std::exception &error,
    const std::function<void(const QString &text)> &tell)
{
    logError(QStringLiteral("Änderung am Board nicht gespeichert"), error);
    // The views show what the store holds now; reading may fail too (the box that failed).
    const std::function<void()> reloads[] = {
        [&] { stores.boards().reloadBoards(); },
        [&] { stores.tasks().reloadTasks(); },
        [&] { stores.tags().reloadTags(); },
        [&] { stores.folders().reloadFolders(); },
    };
    for (const std::function<void()> &reload : reloads) {
        // Each reload has its own try, so one that throws neither skips the remaining lists nor
        // keeps the person from being told.
        try {
            reload();
        } catch (const std::exception &reloadError) {
            logError(QStringLiteral("Boards nicht neu gelesen"), reloadError);
        }
    }
    if (tell)
        tell(QStringLiteral("Change not saved: ") + QString::fromUtf8(error.what()));
}

} // namespace

bool writeOrTell(model::Stores &stores, const std::function<void()> &write,
    const std::function<void(const QString &text)> &tell)
{
    try {
        write();
    } catch (const std::exception &error) {
        tellFailure(stores, error, tell);
        return false;
    }
    return true;
}

bool BoardCommands::changeTasks(const std::function<void()> &change)
{
    // The recording runs inside the guarded write, so an exception that leaves record is reported
    // like one from a plain change.
    return writeOrTell(
        m_stores, [&] { m_history.record(change); },
        [this](const QString &text) { emit notice(text); });
}

bool BoardCommands::change(const std::function<void()> &change)
{
    return writeOrTell(m_stores, change, [this](const QString &text) { emit notice(text); });
}

// A view may outlive the page (a dialog still open while the page goes): without it nothing is
// written.
WriteRunner BoardCommands::taskRunner()
{
    // The QPointer becomes null when the BoardCommands is destroyed; the runner then returns false
    // without calling write.
    return [self = QPointer<BoardCommands>(this)](
               const std::function<void()> &write) { return self && self->changeTasks(write); };
}

WriteRunner BoardCommands::runner()
{
    return [self = QPointer<BoardCommands>(this)](
               const std::function<void()> &write) { return self && self->change(write); };
}

bool runWrite(const WriteRunner &runner, const std::function<void()> &write)
{
    if (runner)
        return runner(write);
    write();
    return true;
}

bool BoardCommands::undo()
{
    // Stays false when the restore throws before the assignment. Going through change rather than
    // changeTasks keeps the restore itself out of m_history.record.
    bool done = false;
    change([&] { done = m_history.undo(); });
    return done;
}

bool BoardCommands::redo()
{
    bool done = false;
    change([&] { done = m_history.redo(); });
    return done;
}

} // namespace tav::boards
