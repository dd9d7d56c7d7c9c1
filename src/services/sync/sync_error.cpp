/*
 * Builds the failure value of the sync client: what() carries a UTF-8 copy of the text, message()
 * the QString itself.
 */
#include "services/sync/sync_error.h"

namespace tav::sync {

SyncError::SyncError(const QString &message, bool unauthorized, int status)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_unauthorized(unauthorized)
    , m_status(status)
{ }

SyncError SyncError::unreachable()
{
    return SyncError(QStringLiteral("Server not reachable."), false);
}

} // namespace tav::sync
