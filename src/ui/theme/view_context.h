#pragma once

#include "ui/shortcuts/shortcut_registry.h"
#include "ui/theme/app_theme.h"

class QObject;
class QWidget;

namespace tav::ui {

// What views look up from where they are shown: the application theme and the effective
// shortcut bindings. A host is a window (any widget) or the application object; a view finds
// the nearest host among its ancestors, then the application.

// Attaches the theme to the host. Views of the host redraw on their next paint; the toolkit
// theme (installToolkitTheme) calls this for the application and repaints everything.
void setAppThemeContext(QObject *host, const AppTheme &theme);

// The theme of the nearest host, or defaultAppTheme() when there is none.
AppTheme appThemeOf(const QWidget *view);

// Attaches the bindings notifier to the host (it must outlive the host's views).
void setShortcutBindingsContext(QObject *host, const ShortcutBindingsNotifier *bindings);

// The bindings notifier of the nearest host, or none.
const ShortcutBindingsNotifier *shortcutBindingsOf(const QWidget *view);

} // namespace tav::ui
