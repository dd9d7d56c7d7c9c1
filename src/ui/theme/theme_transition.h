#pragma once

#include "ui/theme/app_theme.h"

#include <QObject>
#include <QVariantAnimation>

#include <functional>

namespace tav::ui {

// The window's change from one theme to the next: over 200 ms, linearly, each step installs the
// blend of the two (AppTheme::lerp: the accent fades, the palette flips at the midpoint), and
// the last step the new theme itself. A new theme during a change starts from the blend shown.
class ThemeTransition : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDurationMs = 200;

    using Install = std::function<void(const AppTheme &)>;

    // Installs the initial theme at once.
    ThemeTransition(const AppTheme &initial, Install install, QObject *parent = nullptr);

    void setTarget(const AppTheme &theme);
    // The theme installed last.
    const AppTheme &shown() const { return m_shown; }
    const AppTheme &target() const { return m_to; }
    bool isRunning() const;
    // Moves the running change to the given time since its start (for tests and pictures).
    void seek(int ms);
    // Ends a running change with the new theme.
    void finish();

signals:
    void finished();

private:
    void show(const AppTheme &theme);

    Install m_install;
    QVariantAnimation m_animation;
    AppTheme m_from;
    AppTheme m_to;
    AppTheme m_shown;
};

} // namespace tav::ui
