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

} // namespace tav::store
