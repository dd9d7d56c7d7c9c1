/*
 * Builds the sync client's exception, which keeps its text as a QString and as UTF-8 for what(),
 * and turns a stored exception into text.
 */
#include "services/sync/client/sync_error.h"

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

QString failureText(const std::exception_ptr &failure)
{
    try {
        // The pointer must not be null: rethrow_exception has no defined behaviour for that.
        std::rethrow_exception(failure);
    } catch (const SyncError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

} // namespace tav::sync
