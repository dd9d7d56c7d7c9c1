#pragma once

#include <QString>

#include <memory>

class QApplication;
class QWidget;

namespace tav::app {

class AppState;

// What start-up made: the window to show (none for a second start that handed its files to the
// running copy) and, in the first instance, the state container.
struct Started
{
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> window;
    bool secondInstance = false;
};

// Everything after the log and the toolkit's message hook are in place: the single-instance
// lock, then either the notice of a second copy or the state container, the theme and the root
// view. The window is not shown yet.
Started startApplication(QApplication &app, const QString &dataDirectory);

} // namespace tav::app
