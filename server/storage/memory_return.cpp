#include "server/storage/memory_return.h"

#include <QTimer>

#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tav::server {

void noteLargeBlockFreed()
{
#if defined(__GLIBC__)
    // Trimming locks the heap while it walks it: it waits until large blocks have stopped coming
    // and going for a while, so that it never holds up the answers of a busy server.
    static QTimer *quiet = [] {
        auto *timer = new QTimer;
        timer->setSingleShot(true);
        timer->setInterval(2000);
        QObject::connect(
            timer, &QTimer::timeout, [] { std::thread([] { malloc_trim(0); }).detach(); });
        return timer;
    }();
    quiet->start();
#endif
}

} // namespace tav::server
