#pragma once

#include <QString>

#include <memory>

class QApplication;
class QWidget;

namespace tav::update {
class UpdateController;
class UsageCounter;
} // namespace tav::update

namespace tav::app {

class AppState;
class ExitHook;

// What start-up made: the window to show (none for a second start that handed its files to the
// running copy) and, in the first instance, the state container.
struct Started
{
    Started();
    Started(Started &&) noexcept;
    ~Started();

    std::unique_ptr<AppState> state;
    // The day's usage counts; made before the window and gone after it.
    std::unique_ptr<update::UsageCounter> usage;
    std::unique_ptr<QWidget> window;
    // Made with the window, as its child: the update check of the run and the way out.
    update::UpdateController *updates = nullptr;
    ExitHook *exitHook = nullptr;
    bool secondInstance = false;
};

// Everything after the log and the toolkit's message hook are in place: the single-instance
// lock, then either the notice of a second copy or the state container, the theme and the root
// view. The window is not shown yet.
Started startApplication(QApplication &app, const QString &dataDirectory);

} // namespace tav::app
