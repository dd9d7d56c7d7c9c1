#include "store/file_watch.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#ifdef __linux__
#include <poll.h>
#include <sys/inotify.h>
#endif

namespace tav::store {

#ifdef __linux__

// The process's one inotify instance. Its descriptor is read only under the mutex, by the
// thread that waits for it and by settle(), so that whoever holds the mutex has taken in every
// event queued before it took it.
struct FileWatcher
{
    int fd = -1;
    pid_t owner = 0; // a child made by fork() makes a watcher of its own
    std::mutex mutex;
    std::unordered_multimap<int, WatchedFile *> files; // by watch descriptor

    static FileWatcher *instance()
    {
        // Never destroyed: its thread waits for events until the process ends.
        static std::mutex made;
        static FileWatcher *current = nullptr;
        std::lock_guard lock(made);
        const pid_t self = ::getpid();
        if (current && current->owner == self)
            return current->fd >= 0 ? current : nullptr;
        // A forked child inherits the parent's descriptor but not its thread: it starts over
        // (the parent's watcher is left alone, its mutex may be held by a thread the child
        // does not have).
        auto *w = new FileWatcher;
        w->owner = self;
        w->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (w->fd >= 0) {
            try {
                std::thread([w] { w->run(); }).detach();
            } catch (const std::system_error &) {
                ::close(w->fd);
                w->fd = -1;
            }
        }
        current = w;
        return w->fd >= 0 ? w : nullptr;
    }

    void run()
    {
        for (;;) {
            pollfd p {fd, POLLIN, 0};
            if (::poll(&p, 1, -1) < 0 && errno != EINTR)
                return;
            std::lock_guard lock(mutex);
            drain();
        }
    }

    // Takes in every queued event (the mutex held).
    void drain()
    {
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                return;
            for (ssize_t at = 0; at < n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + e->len);
                uint32_t events = 0;
                if (e->mask & IN_CLOSE_WRITE)
                    events |= WatchedFile::Written;
                if (e->mask & IN_ATTRIB)
                    events |= WatchedFile::Attributes;
                if (e->mask & (IN_MOVE_SELF | IN_DELETE_SELF))
                    events |= WatchedFile::Moved;
                if (e->mask & IN_Q_OVERFLOW) {
                    for (auto &[wd, file] : files)
                        file->raise(WatchedFile::Lost);
                    continue;
                }
                if (events == 0)
                    continue;
                const auto [from, to] = files.equal_range(e->wd);
                for (auto it = from; it != to; ++it)
                    it->second->raise(events);
            }
        }
    }
};

std::shared_ptr<WatchedFile> WatchedFile::watch(const std::string &path, int fd)
{
    FileWatcher *w = FileWatcher::instance();
    if (!w)
        return nullptr;
    std::shared_ptr<WatchedFile> file(new WatchedFile);
    {
        std::lock_guard lock(w->mutex);
        file->wd_ = ::inotify_add_watch(
            w->fd, path.c_str(), IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF);
        if (file->wd_ < 0)
            return nullptr; // no watches left: the write path's checks remain
        file->watcher_ = w;
        w->files.emplace(file->wd_, file.get());
    }
    // The watch went by the path: it must be the file that is held open.
    struct stat named, held;
    if (::stat(path.c_str(), &named) != 0 || ::fstat(fd, &held) != 0 || named.st_ino != held.st_ino
        || named.st_dev != held.st_dev)
        file->raise(Lost);
    return file;
}

WatchedFile::~WatchedFile()
{
    FileWatcher *w = FileWatcher::instance();
    // A watch made before a fork belongs to the parent's instance: nothing to undo here.
    if (!w || wd_ < 0 || w != watcher_)
        return;
    std::lock_guard lock(w->mutex);
    w->drain(); // nothing queued for this watch reaches another file that gets its number
    int left = 0;
    const auto [from, to] = w->files.equal_range(wd_);
    for (auto it = from; it != to;) {
        if (it->second == this) {
            it = w->files.erase(it);
        } else {
            ++left;
            ++it;
        }
    }
    if (left == 0)
        ::inotify_rm_watch(w->fd, wd_);
}

void WatchedFile::settle()
{
    FileWatcher *w = FileWatcher::instance();
    if (!w)
        return;
    std::lock_guard lock(w->mutex);
    w->drain();
}

namespace {

// The lease of each handle number below this, as FileLease::State: the signal handler reaches
// them without a lock or an allocation. A handle above it takes no lease.
constexpr int leaseSlots = 1 << 16;
std::atomic<uint8_t> leaseStates[leaseSlots];

void onLeaseBroken(int, siginfo_t *info, void *)
{
    const int saved = errno;
    const int fd = info->si_fd;
    if (fd >= 0 && fd < leaseSlots)
        leaseStates[fd].store(FileLease::Broken, std::memory_order_release);
    // The other open or cut waits until the lease is let go: after the mark above.
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    errno = saved;
}

// The signal a broken lease is told by, 0 when it cannot be had: installed once, and only over
// the default disposition (whose action would end the process).
int leaseSignal()
{
    const int s = SIGRTMAX - 6;
    static const bool installed = [s] {
        struct sigaction old = {};
        if (::sigaction(s, nullptr, &old) != 0)
            return false;
        if ((old.sa_flags & SA_SIGINFO) ? old.sa_sigaction != onLeaseBroken
                                        : old.sa_handler != SIG_DFL)
            return false;
        struct sigaction sa = {};
        sa.sa_sigaction = onLeaseBroken;
        sa.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&sa.sa_mask);
        return ::sigaction(s, &sa, nullptr) == 0;
    }();
    // Whoever set another handler since would hear of the breaks instead.
    struct sigaction now = {};
    if (!installed || ::sigaction(s, nullptr, &now) != 0 || !(now.sa_flags & SA_SIGINFO)
        || now.sa_sigaction != onLeaseBroken)
        return 0;
    return s;
}

} // namespace

bool FileLease::take(int fd)
{
    forget();
    const int signal = leaseSignal();
    if (fd < 0 || fd >= leaseSlots || signal == 0)
        return false;
    std::atomic<uint8_t> &state = leaseStates[fd];
    state.store(Taking, std::memory_order_release);
    // Letting a lease go forgets its signal: it is named again each time.
    if (::fcntl(fd, F_SETSIG, signal) != 0 || ::fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
        state.store(None, std::memory_order_release);
        return false;
    }
    state_ = &state;
    fd_ = fd;
    // A break heard since the lease was granted stays.
    uint8_t taking = Taking;
    return state.compare_exchange_strong(taking, Held, std::memory_order_acq_rel);
}

void FileLease::forget()
{
    if (!state_)
        return;
    uint8_t held = Held;
    if (state_->compare_exchange_strong(held, None, std::memory_order_acq_rel))
        ::fcntl(fd_, F_SETLEASE, F_UNLCK);
    state_->store(None, std::memory_order_release);
    state_ = nullptr;
    fd_ = -1;
}

#else

std::shared_ptr<WatchedFile> WatchedFile::watch(const std::string &, int)
{
    return nullptr;
}

WatchedFile::~WatchedFile() = default;

void WatchedFile::settle() { }

bool FileLease::take(int)
{
    return false;
}

void FileLease::forget() { }

#endif

} // namespace tav::store
