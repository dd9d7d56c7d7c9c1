#pragma once

#include "base/notifier.h"
#include "model/records/user_settings.h"
#include "settings/logic/settings_store.h"
#include "ui/shortcuts/shortcut_binding.h"

#include <QColor>
#include <QString>

namespace tav::ui {
struct ThemePalette;
}

namespace tav::settings {

// The one owner of the settings record while the application runs: it holds the current
// record, which the theme and the shortcut bindings are derived from, and offers the writers of
// the Appearance and Shortcuts pages.
//
// Every writer runs to its end at once: it reads the current record, makes a changed copy,
// saves it and only then publishes it. So two writers never lose each other's change. A save
// that fails is logged, reported through saveFailed and published not at all: the previous
// record stays in force. Each writer answers whether the record is now as asked.
class SettingsNotifier : public Notifier<model::UserSettings>
{
    Q_OBJECT
public:
    explicit SettingsNotifier(SettingsStore store, QObject *parent = nullptr);

    // Reads the record again (another profile's storage was opened, or none is open any more)
    // and publishes it.
    void rebuild();

    bool setAccentColor(qint64 argb);
    // Takes the palette's id and dark flag; the stored custom palette text stays.
    bool selectThemePreset(const ui::ThemePalette &palette);
    // Stores the custom palette of the three colours, selects it, and takes its dark flag.
    bool saveCustomTheme(const QColor &page, const QColor &card, const QColor &text);
    bool resetAllShortcuts();
    // Stores the binding as the action's override; a binding equal to the action's default
    // removes the override instead.
    bool setShortcutBinding(const QString &actionId, const ui::ShortcutBinding &binding);
    // Removes the action's override; without one nothing is written or published.
    bool resetShortcutBinding(const QString &actionId);

signals:
    // A save failed; the reason is the failure's text.
    void saveFailed(const QString &reason);

private:
    bool write(const model::UserSettings &next);

    SettingsStore m_store;
};

// "Settings could not be saved: <reason>".
QString saveFailureText(const QString &reason);

} // namespace tav::settings
