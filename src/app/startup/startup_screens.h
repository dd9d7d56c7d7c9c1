#pragma once

#include <QWidget>

#include <functional>

namespace tav::app {

class AppState;

// The sign-in flow's two screens for the root view.
QWidget *makeSignInScreen(AppState &state, QWidget *parent);
QWidget *makeEmailCodeScreen(AppState &state, QWidget *parent);

} // namespace tav::app

namespace tav::app {

// The sign-in flow's full-width action button (44 high; primary on the accent, danger in red).
// Without an action it is disabled.
QWidget *makeAuthActionButton(const QString &label, char32_t icon, bool primary, bool danger,
    std::function<void()> onTap, QWidget *parent);

} // namespace tav::app
