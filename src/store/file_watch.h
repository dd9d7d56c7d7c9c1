#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace tav::store {

// Learns of what other programs do to an open box file: writing to it (seen when they close
// it), renaming it, or deleting or replacing it. One watch instance serves the process; a
// thread of its own waits for its events and raises the flags of the file they concern, so
// that a write asks about them without a system call. A program that still holds the file
// open for writing, or cuts it by its path without opening it, is not seen here: the write
// path's length check catches a file that is shorter or longer than what was written to it.
struct FileWatcher;

class WatchedFile
{
public:
    enum Event : uint32_t {
        Written = 1, // another handle that could write to the file was closed
        Attributes = 2, // its link count or attributes changed: deleted, replaced or chmod
        Moved = 4, // renamed, or deleted for good
        Lost = 8, // the watch lost events, or it watches another file than the one held open
    };

    // Starts watching the file at `path`, which `fd` holds open. nullptr when the platform
    // offers no watch (the write path's checks remain).
    static std::shared_ptr<WatchedFile> watch(const std::string &path, int fd);

    ~WatchedFile();
    WatchedFile(const WatchedFile &) = delete;
    WatchedFile &operator=(const WatchedFile &) = delete;

    // The events seen since they were last cleared.
    uint32_t events() const { return events_.load(std::memory_order_acquire); }
    void clear(uint32_t events) { events_.fetch_and(~events, std::memory_order_acq_rel); }
    void raise(uint32_t events) { events_.fetch_or(events, std::memory_order_acq_rel); }

    // Waits until the watch has taken in every event queued for the process so far (tests).
    static void settle();

private:
    WatchedFile() = default;
    friend struct FileWatcher;

    std::atomic<uint32_t> events_ {0};
    int wd_ = -1;
    FileWatcher *watcher_ = nullptr; // the watch instance it belongs to
};

// A write lease on a file held open (Linux): while it is held, no other handle on the file can be
// opened and the file cannot be cut by its path, by this process or another, before this
// process has heard of it. A signal of the engine's own (one of the real-time signals, taken
// only when nobody else handles it) marks the lease broken, then lets it go, and only then does
// the other open or cut go on; so a write that finds the lease held knows, with one load, that
// nobody has cut the file or written to it since the lease was taken. The lease cannot be taken
// while any other handle on the file is open (another program reading it, one that kept it open
// for writing), on file systems without leases, or when the signal is someone else's: the write
// path then asks for the file's length itself. A thread that blocks the signal does not take
// it; when every thread of the process blocks it, the other program waits for the system's
// lease break time (45 s by default) and goes on unheard.
class FileLease
{
public:
    FileLease() = default;
    ~FileLease() { forget(); }
    FileLease(const FileLease &) = delete;
    FileLease &operator=(const FileLease &) = delete;

    // Takes the lease on `fd` (again); whether it is held. Two or three system calls.
    bool take(int fd);
    // Whether the lease taken last is still held: one load.
    bool held() const { return state_ && state_->load(std::memory_order_acquire) == Held; }
    // Lets go of the lease taken last, before its handle is closed or replaced.
    void forget();

    enum State : uint8_t { None, Taking, Held, Broken };

private:
    std::atomic<uint8_t> *state_ = nullptr; // the state of the handle's number
    int fd_ = -1;
};

} // namespace tav::store
