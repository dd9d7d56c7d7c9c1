/*
 * Stores the theme and the shortcut bindings as dynamic properties on host objects and finds them
 * again from a view. Both getters share one search, which starts at the view itself, so the
 * innermost host wins.
 */
#include "ui/theme/view_context.h"

#include <QCoreApplication>
#include <QVariant>
#include <QWidget>

namespace tav::ui {
namespace {

constexpr char kThemeProperty[] = "tavAppTheme";
constexpr char kBindingsProperty[] = "tavShortcutBindings";

QVariant lookUp(const QWidget *view, const char *name)
{
    // A null view skips the walk and asks the application directly. A property that was never set
    // reads as an invalid QVariant, which moves the search on.
    for (const QWidget *w = view; w; w = w->parentWidget()) {
        const QVariant value = w->property(name);
        if (value.isValid())
            return value;
    }
    if (QCoreApplication *app = QCoreApplication::instance())
        return app->property(name);
    return {};
}

} // namespace

void setAppThemeContext(QObject *host, const AppTheme &theme)
{
    host->setProperty(kThemeProperty, QVariant::fromValue(theme));
}

AppTheme appThemeOf(const QWidget *view)
{
    const QVariant value = lookUp(view, kThemeProperty);
    if (value.canConvert<AppTheme>())
        return value.value<AppTheme>();
    return defaultAppTheme();
}

void setShortcutBindingsContext(QObject *host, const ShortcutBindingsNotifier *bindings)
{
    // Only the pointer is stored. Its const is dropped to fit a void pointer and put back by
    // shortcutBindingsOf.
    host->setProperty(kBindingsProperty,
        QVariant::fromValue(const_cast<void *>(static_cast<const void *>(bindings))));
}

const ShortcutBindingsNotifier *shortcutBindingsOf(const QWidget *view)
{
    const QVariant value = lookUp(view, kBindingsProperty);
    if (!value.isValid())
        return nullptr;
    return static_cast<const ShortcutBindingsNotifier *>(value.value<void *>());
}

} // namespace tav::ui
