/*
 * Changes the settings record by copying the current value with some fields replaced and passing
 * the copy to write(), which saves it before publishing. A failed save ends in a log entry, the
 * saveFailed signal and a false result. Shortcut changes work on a copy of the override map, which
 * holds bindings as text by action id.
 */
#include "settings/logic/settings_notifier.h"

#include "base/log.h"
#include "ui/shortcuts/shortcut_registry.h"
#include "ui/theme/theme_palette.h"

#include <QHash>

namespace tav::settings {

namespace {

// Action id to its registry entry, in registry order.
const QHash<QString, ui::ShortcutDef> &shortcutDefsById()
{
    // Built once, on the first call. Every call returns the same map, so iterators from separate
    // calls can be compared.
    static const QHash<QString, ui::ShortcutDef> byId = [] {
        QHash<QString, ui::ShortcutDef> map;
        for (const ui::ShortcutDef &def : ui::defaultShortcuts())
            map.insert(def.id, def);
        return map;
    }();
    return byId;
}

} // namespace

// The base is initialised first, so load() runs on the parameter before it is moved into m_store.
SettingsNotifier::SettingsNotifier(SettingsStore store, QObject *parent)
    : Notifier(store.load(), parent)
    , m_store(std::move(store))
{ }

void SettingsNotifier::rebuild()
{
    set(m_store.load());
}

bool SettingsNotifier::write(const model::UserSettings &next)
{
    try {
        // Saving comes before set(), so listeners never see a record whose save threw.
        m_store.save(next);
    } catch (const std::exception &error) {
        logError(QStringLiteral("Einstellungen nicht gespeichert"), error);
        emit saveFailed(QString::fromUtf8(error.what()));
        // Returning here skips set(), which keeps the previous record current.
        return false;
    } catch (...) {
        // What was thrown is not a std::exception and offers no text, so a fixed reason is sent.
        logError(QStringLiteral("Einstellungen nicht gespeichert"), std::nullopt);
        emit saveFailed(QStringLiteral("unknown error"));
        return false;
    }
    set(next);
    return true;
}

bool SettingsNotifier::setAccentColor(qint64 argb)
{
    return write(value().copyUserSettings({.accentColor = argb}));
}

bool SettingsNotifier::selectThemePreset(const ui::ThemePalette &palette)
{
    return write(value().copyUserSettings({.darkMode = palette.isDark, .themeId = palette.id}));
}

bool SettingsNotifier::saveCustomTheme(const QColor &page, const QColor &card, const QColor &text)
{
    const ui::ThemePalette palette = ui::buildCustomPalette(page, card, text);
    return write(value().copyUserSettings({.darkMode = palette.isDark,
        .themeId = QString::fromLatin1(ui::kCustomPaletteId),
        .customPalette = ui::customPaletteText(page, card, text)}));
}

bool SettingsNotifier::resetAllShortcuts()
{
    return write(value().copyUserSettings({.shortcutOverrides = QMap<QString, QString> {}}));
}

bool SettingsNotifier::setShortcutBinding(
    const QString &actionId, const ui::ShortcutBinding &binding)
{
    QMap<QString, QString> overrides = value().shortcutOverrides;
    const auto def = shortcutDefsById().constFind(actionId);
    // An id the registry lacks has no default to compare with, so its binding is stored as an
    // override.
    if (def != shortcutDefsById().constEnd() && ui::bindingEquals(binding, def->defaultBinding))
        overrides.remove(actionId);
    else
        overrides.insert(actionId, ui::bindingText(binding));
    return write(value().copyUserSettings({.shortcutOverrides = std::move(overrides)}));
}

bool SettingsNotifier::resetShortcutBinding(const QString &actionId)
{
    // Without an override the record is already as asked, which counts as success.
    if (!value().shortcutOverrides.contains(actionId))
        return true;
    QMap<QString, QString> overrides = value().shortcutOverrides;
    overrides.remove(actionId);
    return write(value().copyUserSettings({.shortcutOverrides = std::move(overrides)}));
}

QString saveFailureText(const QString &reason)
{
    return QStringLiteral("Settings could not be saved: ") + reason;
}

} // namespace tav::settings
