/*
 * Turns the sync settings into text values of the ui_state box and back, with each access guarded
 * by isUiStateOpen, and chooses between the stored server URL and the default endpoint.
 */
#include "services/sync/sync_settings.h"

#include "model/repositories/stores.h"
#include "services/sync/client/service_endpoints.h"
#include "store/box.h"
#include "store/value.h"
#include "store/zell.h"

namespace tav::sync {

namespace {

const char *const kUiStateBox = "ui_state";

} // namespace

QString resolveStoredServerUrl(const std::optional<QString> &stored)
{
    if (!stored || isLoopbackUrl(*stored))
        return defaultSyncEndpoint();
    return *stored;
}

std::optional<QString> readUiStateText(const model::Stores &stores, const char *key)
{
    if (!stores.isUiStateOpen())
        return std::nullopt;
    const store::Value value = stores.uiStateGet(QString::fromUtf8(key));
    // A value of another kind counts as missing, so callers need to handle only text or none.
    if (value.kind() != store::Value::Kind::Text)
        return std::nullopt;
    return QString::fromStdString(value.asText());
}

void writeUiStateText(model::Stores &stores, const char *key, const QString &value)
{
    if (!stores.isUiStateOpen())
        return;
    stores.uiStatePut(QString::fromUtf8(key), store::Value(value.toStdString()));
}

void deleteUiStateKey(model::Stores &stores, const char *key)
{
    if (!stores.isUiStateOpen())
        return;
    // The removal goes to the box itself, so kUiStateBox must name the box behind uiStateGet and
    // uiStatePut.
    stores.engine().lookupBox(kUiStateBox, store::ValueType::any())->remove(std::string(key));
}

} // namespace tav::sync
