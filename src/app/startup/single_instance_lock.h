#pragma once

#include <QString>

namespace tav::app {

// What trying the single-instance lock found.
enum class InstanceLock {
    acquired, // this process holds the lock and its id is in the file
    heldElsewhere, // another process holds it: this copy shows only the notice window
    failed, // the lock could not be taken for another reason; the application starts anyway
};

// Takes an exclusive lock on "<dataDirectory>/tavrino.lock" without waiting and, once it is
// held, writes this process's id into the file (the file is emptied only after the lock is
// taken, so a second start never wipes the running copy's id). The lock is kept until the
// process ends. Logs the WARN line for heldElsewhere and the ERROR line for failed.
InstanceLock acquireSingleInstanceLock(const QString &dataDirectory);

// True unless another process holds the lock.
inline bool mayRunAsApplication(InstanceLock lock)
{
    return lock != InstanceLock::heldElsewhere;
}

} // namespace tav::app
