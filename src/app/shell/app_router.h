#pragma once

#include "app/shell/routes.h"

#include <QObject>
#include <QString>

#include <functional>

namespace tav::app {

// The one router of the signed-in application: the current path of the four pages and the
// page views it counts. Created once by the state container and kept across sign-ins, so a
// fresh shell resumes where the last one was.
class AppRouter : public QObject
{
    Q_OBJECT
public:
    explicit AppRouter(QObject *parent = nullptr);

    const QString &currentPath() const { return m_path; }
    Page currentPage() const;

    // Shows the page of the path; a path outside the table changes nothing. Going to the page
    // shown changes nothing either. Every change counts the page view of the new page.
    void go(const QString &path);

    // Called with the usage event of every page view.
    void setUsageCounter(std::function<void(const QString &)> counter);

    // Counts the view of the current page; the shell calls it when it first shows a page.
    void countCurrentView();

signals:
    void pathChanged(const QString &path);

private:
    void count(NavigationChange change, const QString &path);

    QString m_path;
    std::function<void(const QString &)> m_counter;
};

} // namespace tav::app
