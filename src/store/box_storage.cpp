#include "store/box_storage.h"

#include "store/bulk_memory.h"
#include "store/file_watch.h"
#include "store/frame.h"
#include "store/key_index.h"
#include "store/utf8.h"
#include "store/value_reader.h"
#include "store/zell_error.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tav::store {

namespace {

[[noreturn]] void throwErrno(int error, const std::string &what)
{
    throw std::system_error(error, std::generic_category(), what);
}

bool exists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

void makeDirectories(const std::string &path)
{
    if (path.empty() || exists(path))
        return;
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0)
        makeDirectories(path.substr(0, slash));
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throwErrno(errno, "Could not create directory " + path);
}

int openFile(const std::string &path, int flags)
{
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throwErrno(errno, "Could not open " + path);
    return fd;
}

uint64_t fileLength(int fd, const std::string &path)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        throwErrno(errno, "Could not read the length of " + path);
    return static_cast<uint64_t>(st.st_size);
}

// Reads up to n bytes at offset, fewer only where the file ends.
size_t readUpTo(int fd, uint8_t *data, size_t n, uint64_t offset, const std::string &path)
{
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, data + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            throwErrno(errno, "Could not read " + path);
        }
        if (r == 0)
            break;
        got += static_cast<size_t>(r);
    }
    return got;
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// ---- loading a box file

uint32_t load32le(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Threads that check a large box file while it is read: all cores but the reading one, for
// the second or two that an open of a large box takes.
unsigned checkThreads()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 8u);
}

// A stretch of whole frames of the box file, read into memory at open and checked there.
struct LoadBlock
{
    BulkVector<uint8_t> bytes; // the file's bytes from fileOffset to end
    size_t size = 0; // the buffer's size
    uint64_t fileOffset = 0;
    uint64_t end = 0; // where its last frame ends
    std::vector<uint32_t> starts; // its frames, by position in the block
    // Filled in by the check: the first frame that fails it, if any.
    size_t checked = 0; // frames before the first failure
    bool damaged = false; // the failure is a checksum mismatch (else a decoding error)
    std::exception_ptr error;
    LoadOrder order; // the checked frames in key order
};

// Checks one frame as the reader would read it: checksum, key and value, without building the
// value. Returns false on a checksum mismatch; throws what decoding would throw.
bool checkFrame(const uint8_t *frame, const AdapterRegistry &registry)
{
    const uint32_t length = load32le(frame);
    if (crc32({frame, length}, 0, length - 4) != load32le(frame + length - 4))
        return false;
    ValueReader reader({frame + 4, length - 8}, registry);
    checkFrameKey(reader);
    if (reader.remaining() > 0)
        reader.checkValue();
    return true;
}

// Checks the block's frames up to the first that fails, and puts those that pass in key order.
void checkBlock(LoadBlock &block, const AdapterRegistry &registry)
{
    for (block.checked = 0; block.checked < block.starts.size(); ++block.checked) {
        try {
            if (!checkFrame(block.bytes.data() + block.starts[block.checked], registry)) {
                block.damaged = true;
                break;
            }
        } catch (...) {
            block.error = std::current_exception();
            break;
        }
    }
    try {
        block.order.build(block.bytes.data(), block.starts.data(), block.checked);
    } catch (...) {
        block.order.items.clear(); // the block goes into the index in file order
    }
}

// Lets the disk start on what a copy has written while the rest is copied, so that the sync
// that follows finds little left to do: every 8 MiB written is handed to it.
class WriteBehind
{
public:
    WriteBehind(int fd, uint64_t from)
        : fd_(fd)
        , handed_(from)
    { }
    // The copy is written up to `end`.
    void writtenTo(uint64_t end)
    {
        if (end - handed_ < step)
            return;
        ::sync_file_range(fd_, static_cast<off_t>(handed_), static_cast<off_t>(end - handed_),
            SYNC_FILE_RANGE_WRITE);
        handed_ = end;
    }

private:
    static constexpr uint64_t step = uint64_t(8) << 20;
    int fd_;
    uint64_t handed_;
};

std::string compactionDamage(const std::string &detail)
{
    return "Could not compact box: " + detail;
}

// Copies whole frames of the box file into a compaction's copy, in file order, each checked as
// it is read: every copy goes through one of these, whether it comes from the index's list of
// live frames or from the file's dead ranges, and so do the frames appended while a background
// copy was made, which the writer adds to it at the end.
//
// The file is read a window at a time with one pread, dead frames and all, so that a stretch
// of live frames between two dead ones costs no read of its own; what lies past the `readTo`
// of a call (frames still being appended) is never read. A window's live frames are written
// into the copy straight from it with one pwritev, one after another from the copy's start.
// A frame that is not where it was written (its length runs past its stretch, the file ends
// before it, it is not the frame the index holds there) or whose bytes do not match its
// checksum fails the copy with the box's damage error, and the copy is never put in place.
// (Checking the windows on a thread of their own while the next ones were read and written
// took longer than checking them here: the checker and the copier passed every window's cache
// lines and a wake-up back and forth.)
class FrameCopy
{
public:
    FrameCopy(int inFd, std::string boxPath, std::string boxName, int outFd, std::string copyPath)
        : inFd_(inFd)
        , outFd_(outFd)
        , boxPath_(std::move(boxPath))
        , boxName_(std::move(boxName))
        , copyPath_(std::move(copyPath))
        , behind_(outFd, 0)
    { }

    // Once `cancelled` is set, the next read from the box file throws "Compaction cancelled.".
    void cancelWith(const std::atomic<bool> *cancelled) { cancelled_ = cancelled; }

    // Copies the frames that fill [from, to) of the box file one after another; the file is
    // whole up to readTo (at least `to`).
    void copyStretch(uint64_t from, uint64_t to, uint64_t readTo)
    {
        for (uint64_t at = from; at < to;)
            at += take(at, to, readTo).size();
    }
    // Copies the frame at f.offset, which must be the one the index holds there (its length
    // and checksum); the file is whole up to readTo.
    void copyFrame(const WrittenFrame &f, uint64_t readTo)
    {
        const auto frame = take(f.offset, f.offset + f.length, readTo);
        if (frame.size() != f.length || load32le(frame.data() + f.length - 4) != f.crc) {
            throw damagedBox(boxName_,
                compactionDamage("the frame at byte " + std::to_string(f.offset)
                    + " has changed since it was written."));
        }
    }
    // Writes every frame taken so far.
    void flush()
    {
        iovec *iov = out_.data();
        size_t left = out_.size();
        while (left > 0) {
            const ssize_t n = ::pwritev(outFd_, iov,
                static_cast<int>(std::min<size_t>(left, IOV_MAX)), static_cast<off_t>(written_));
            if (n <= 0) {
                if (n < 0 && errno == EINTR)
                    continue;
                throwErrno(n < 0 ? errno : EIO, "Could not write " + copyPath_);
            }
            written_ += static_cast<uint64_t>(n);
            // Past what got through: whole stretches, then part of one.
            auto done = static_cast<size_t>(n);
            while (left > 0 && done >= iov->iov_len) {
                done -= iov->iov_len;
                ++iov;
                --left;
            }
            if (left > 0) {
                iov->iov_base = static_cast<uint8_t *>(iov->iov_base) + done;
                iov->iov_len -= done;
            }
        }
        out_.clear();
        behind_.writtenTo(written_);
    }
    // The bytes of the copy written so far.
    uint64_t written() const { return written_; }

private:
    static constexpr size_t window = size_t(1) << 20;

    // The frame at `at`, which must end by `limit`, checked and taken into the copy.
    std::span<const uint8_t> take(uint64_t at, uint64_t limit, uint64_t readTo)
    {
        if (limit < at || limit - at < 4 || readTo < limit)
            throw misplaced(at);
        const uint32_t length = load32le(have(at, 4, readTo));
        if (length < 8 || length > limit - at)
            throw misplaced(at);
        uint8_t *frame = have(at, length, readTo);
        if (crc32({frame, length}, 0, length - 4) != load32le(frame + length - 4)) {
            throw damagedBox(boxName_,
                compactionDamage(
                    "the frame at byte " + std::to_string(at) + " does not match its checksum."));
        }
        if (!out_.empty()
            && static_cast<uint8_t *>(out_.back().iov_base) + out_.back().iov_len == frame) {
            out_.back().iov_len += length;
        } else {
            out_.push_back(iovec {frame, length});
        }
        return {frame, length};
    }

    DamagedBoxError misplaced(uint64_t at) const
    {
        return damagedBox(boxName_,
            compactionDamage(
                "the frame at byte " + std::to_string(at) + " is not where it was written."));
    }

    // n bytes at `at`, read with what follows them up to a window's size (not past readTo).
    // The frames taken from the window before are written first.
    uint8_t *have(uint64_t at, size_t n, uint64_t readTo)
    {
        if (at >= start_ && at + n <= start_ + filled_)
            return bytes_.data() + (at - start_);
        if (cancelled_ && cancelled_->load(std::memory_order_relaxed))
            throw ZellError("Compaction cancelled.");
        flush();
        const size_t want
            = static_cast<size_t>(std::min<uint64_t>(readTo - at, std::max(window, n)));
        if (bytes_.size() < want)
            bytes_.resize(want);
        start_ = at;
        filled_ = 0;
        filled_ = readUpTo(inFd_, bytes_.data(), want, at, boxPath_);
        if (filled_ < n)
            throw damagedBox(boxName_, compactionDamage("Unexpected EOF."));
        return bytes_.data();
    }

    int inFd_;
    int outFd_;
    std::string boxPath_;
    std::string boxName_;
    std::string copyPath_;
    WriteBehind behind_;
    const std::atomic<bool> *cancelled_ = nullptr;
    uint64_t written_ = 0;
    BulkVector<uint8_t> bytes_; // the window: the file's bytes from start_ on
    uint64_t start_ = 0;
    size_t filled_ = 0;
    std::vector<iovec> out_; // the live stretches taken from it, in order
};

// Copies the frames of `frames` (in file order) from the box file `inFd` one after another into
// `outFd` from its start and returns their length (see FrameCopy).
uint64_t copyLiveFrames(const BulkVector<WrittenFrame> &frames, int inFd, uint64_t fileEnd,
    const std::string &boxPath, int outFd, const std::string &path, const std::string &boxName)
{
    if (frames.empty())
        return 0;
    if (frames.back().offset + frames.back().length > fileEnd)
        throw damagedBox(boxName, compactionDamage("Unexpected EOF."));
    FrameCopy copy(inFd, boxPath, boxName, outFd, path);
    for (const WrittenFrame &f : frames)
        copy.copyFrame(f, fileEnd);
    copy.flush();
    return copy.written();
}

// Asks for a large file front to back on a thread of its own, in large pieces, to be read into
// the page cache: the opening thread's reads of the blocks then find the bytes there while the
// disk goes on ahead of them, instead of waiting for it block by block. The pieces are asked
// for, not read: nothing is copied out of the page cache for them (asking may wait while the
// disk's queue is full, hence the thread).
class ReadAhead
{
public:
    ReadAhead(int fd, uint64_t length)
        : thread_([this, fd, length] {
            constexpr uint64_t piece = uint64_t(4) << 20;
            for (uint64_t at = 0; at < length && !stop_.load(std::memory_order_relaxed);
                 at += piece) {
                if (::posix_fadvise(
                        fd, static_cast<off_t>(at), static_cast<off_t>(piece), POSIX_FADV_WILLNEED)
                    != 0)
                    return; // the open's own reads go on without it
            }
        })
    { }
    ~ReadAhead()
    {
        stop_.store(true, std::memory_order_relaxed);
        thread_.join();
    }
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

private:
    std::atomic<bool> stop_ {false};
    std::thread thread_;
};

// A few threads that check blocks while the file is still being read.
class BlockCheckers
{
public:
    BlockCheckers(const AdapterRegistry &registry, unsigned threads)
        : registry_(registry)
    {
        for (unsigned i = 0; i < threads; ++i)
            threads_.emplace_back([this] { work(); });
    }
    ~BlockCheckers()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto &t : threads_)
            t.join();
    }
    void submit(LoadBlock *block)
    {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(block);
        }
        wake_.notify_one();
    }
    bool isDone(const LoadBlock *block)
    {
        std::lock_guard lock(mutex_);
        return done_.count(block) != 0;
    }
    void waitFor(const LoadBlock *block)
    {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [&] { return done_.count(block) != 0; });
    }

private:
    void work()
    {
        for (;;) {
            LoadBlock *block;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
                if (stopping_)
                    return; // what is left is past the end of the open
                block = queue_.front();
                queue_.pop_front();
            }
            checkBlock(*block, registry_);
            {
                std::lock_guard lock(mutex_);
                done_.insert(block);
            }
            finished_.notify_all();
        }
    }

    const AdapterRegistry &registry_;
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    std::deque<LoadBlock *> queue_;
    std::set<const LoadBlock *> done_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// n zeroed elements; from 64 KiB on in bulk memory, whose pages are faulted in by one call
// (a fault a page would cost more than the work these arrays are for).
template <class T> BulkVector<T> bulkArray(size_t n)
{
    BulkVector<T> v;
    if (n * sizeof(T) >= (size_t(64) << 10))
        v.reserve(std::max(n, bulk::threshold / sizeof(T) + 1));
    v.resize(n);
    return v;
}

// Sorts ranges by their offsets: a radix sort, 16 bits a pass, as many passes as the largest
// offset needs, for the hundreds of thousands of dead frames of a large box.
void sortByOffset(std::vector<KeyIndex::DeadRange> &ranges)
{
    if (ranges.size() < 4096) {
        std::sort(ranges.begin(), ranges.end());
        return;
    }
    uint64_t end = 0;
    for (const auto &r : ranges)
        end = std::max(end, r.first);
    auto scratch = bulkArray<KeyIndex::DeadRange>(ranges.size());
    auto count = bulkArray<uint32_t>(size_t(1) << 16);
    for (int shift = 0; shift < 64 && (end >> shift) != 0; shift += 16) {
        std::fill(count.begin(), count.end(), 0);
        for (const auto &r : ranges)
            ++count[(r.first >> shift) & 0xFFFF];
        uint32_t at = 0;
        for (uint32_t &c : count)
            at += std::exchange(c, at);
        for (const auto &r : ranges)
            scratch[count[(r.first >> shift) & 0xFFFF]++] = r;
        std::copy(scratch.begin(), scratch.end(), ranges.begin());
    }
}

} // namespace

// A compaction whose copy runs on a helper thread.
struct BoxStorage::BackgroundCopy
{
    std::vector<KeyIndex::DeadRange> dead; // sorted by offset, without overlaps
    BulkVector<uint64_t> deadBefore; // deadBefore[i]: bytes of dead[0..i)
    // firstDead[p]: the first dead range that starts at or after page p (pageBytes each) of the
    // old file, so that moving an offset looks at a few ranges instead of searching them all.
    static constexpr int pageShift = 12;
    BulkVector<uint32_t> firstDead;
    uint64_t end = 0; // the file length when the copy began; the copy covers [0, end)
    uint64_t copied = 0; // bytes the copy of [0, end) came to
    uint64_t deadAtStart = 0; // the index's deadFrames when the copy began
    // The end of the box file's appends, published after each one, and how far the helper has
    // copied the frames appended since `end` (they follow the copy as they are).
    std::atomic<uint64_t> appended {0};
    uint64_t tailCopied = 0;
    int outFd = -1;
    std::function<void()> gate;
    std::exception_ptr error;
    std::atomic<bool> finished {false};
    std::atomic<bool> cancelled {false};
    // The copy's writer, made on the helper thread; the writer thread appends the tail with it.
    std::unique_ptr<FrameCopy> copy;
    std::thread thread;

    // Where a frame at `offset` of the old file lies in the new one.
    int64_t moved(int64_t offset) const
    {
        const auto at = static_cast<uint64_t>(offset);
        if (at >= end)
            return static_cast<int64_t>(at - end + copied);
        size_t before = firstDead[static_cast<size_t>(at >> pageShift)];
        while (before < dead.size() && dead[before].first < at)
            ++before;
        return static_cast<int64_t>(at - deadBefore[before]);
    }

    // The dead ranges sorted, and the tables that move offsets (on the helper thread).
    void prepare()
    {
        // Sorted and without overlaps (there are none; a range inside another would be counted
        // twice), so that each dead byte is skipped and subtracted once.
        sortByOffset(dead);
        size_t kept = 0;
        uint64_t reach = 0;
        for (const auto &d : dead) {
            if (d.first + d.second > end)
                continue; // beyond the file (cannot happen): nothing to skip
            if (kept > 0 && d.first < reach)
                continue;
            dead[kept++] = d;
            reach = d.first + d.second;
        }
        dead.resize(kept);
        deadBefore = bulkArray<uint64_t>(kept + 1);
        for (size_t i = 0; i < kept; ++i)
            deadBefore[i + 1] = deadBefore[i] + dead[i].second;
        firstDead = bulkArray<uint32_t>(static_cast<size_t>(end >> pageShift) + 1);
        for (size_t page = 0, i = 0; page < firstDead.size(); ++page) {
            while (i < kept && dead[i].first < (uint64_t(page) << pageShift))
                ++i;
            firstDead[page] = static_cast<uint32_t>(i);
        }
    }

    // The helper thread: every frame of [0, end) outside the dead ranges, in order (see
    // FrameCopy), then synced.
    void run(int inFd, const std::string &boxPath, const std::string &copyPath,
        const std::string &boxName)
    {
        try {
            prepare();
            if (gate)
                gate();
            copy = std::make_unique<FrameCopy>(inFd, boxPath, boxName, outFd, copyPath);
            copy->cancelWith(&cancelled);
            // The live frames lie between the dead ranges, one after another.
            uint64_t at = 0;
            size_t nextDead = 0;
            for (;;) {
                while (nextDead < dead.size() && dead[nextDead].first == at)
                    at += dead[nextDead++].second;
                if (at >= end)
                    break;
                const uint64_t liveEnd = nextDead < dead.size() ? dead[nextDead].first : end;
                copy->copyStretch(at, liveEnd, end);
                at = liveEnd;
            }
            copy->flush();
            copied = copy->written();
            if (::fdatasync(outFd) != 0)
                throwErrno(errno, "Could not sync " + copyPath);
            // Catch up with the appends made meanwhile, a few rounds, so that what the writer
            // has to copy and sync itself when it puts the copy in place is small.
            tailCopied = end;
            for (int round = 0; round < 4; ++round) {
                const uint64_t upTo = appended.load(std::memory_order_acquire);
                if (upTo - tailCopied < (uint64_t(256) << 10))
                    break;
                copy->copyStretch(tailCopied, upTo, upTo);
                copy->flush();
                tailCopied = upTo;
                if (::fdatasync(outFd) != 0)
                    throwErrno(errno, "Could not sync " + copyPath);
            }
        } catch (...) {
            error = std::current_exception();
        }
        finished.store(true, std::memory_order_release);
    }
};

BoxStorage::BoxStorage(std::string homePath, const std::string &boxName)
    : homePath_(std::move(homePath))
    , boxName_(boxName)
{
    if (!homePath_.empty() && homePath_.back() == '/')
        homePath_.pop_back();
    boxPath_ = homePath_ + "/" + boxName + ".zell";
    compactionPath_ = boxPath_.substr(0, boxPath_.size() - 5) + ".zellc";
    lockPath_ = homePath_ + "/" + boxName + ".lock";
}

BoxStorage::~BoxStorage()
{
    release();
}

bool BoxStorage::shouldCompact(size_t liveKeys, uint64_t deadFrames)
{
    if (deadFrames <= 60)
        return false;
    if (liveKeys == 0)
        return true;
    return static_cast<double>(deadFrames) / static_cast<double>(liveKeys) > 0.15;
}

void BoxStorage::open()
{
    makeDirectories(homePath_);
    // Nothing of the box is touched before the lock is held: a leftover compaction file may be
    // the one that the holder is writing right now.
    takeLock();
    if (exists(boxPath_)) {
        if (exists(compactionPath_) && ::unlink(compactionPath_.c_str()) != 0)
            throwErrno(errno, "Could not delete " + compactionPath_);
    } else if (exists(compactionPath_)) {
        // The compacted copy was complete and synced before the box file went away.
        detail::printNotice("Restoring compacted file.");
        if (::rename(compactionPath_.c_str(), boxPath_.c_str()) != 0)
            throwErrno(errno, "Could not rename " + compactionPath_);
    }
    fd_ = openFile(boxPath_, O_RDWR | O_CREAT);
    appendOffset_ = fileLength(fd_, boxPath_);
    watch_ = WatchedFile::watch(boxPath_, fd_);
}

void BoxStorage::rewatch()
{
    watch_.reset(); // the old file's events no longer matter: the copy was checked frame by frame
    watch_ = WatchedFile::watch(boxPath_, fd_);
    lease_.forget(); // the old file's; the next write takes one on the copy
    leaseRetry_ = 0;
}

std::string BoxStorage::changedFile()
{
    if (!watch_)
        return {};
    uint32_t events = watch_->events();
    if (events == WatchedFile::Attributes) {
        // A chmod or a touch leaves the frames alone; a deletion or a file renamed over the box
        // file leaves this one without a name, and what is written to it is gone at the next
        // open.
        struct stat st;
        if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_nlink > 0) {
            watch_->clear(WatchedFile::Attributes);
            return {};
        }
        return "its file was deleted or replaced by another program.";
    }
    if (events & WatchedFile::Written)
        return "its file was changed by another program.";
    if (events & WatchedFile::Moved)
        return "its file was moved away or deleted by another program.";
    if (events & WatchedFile::Lost)
        return "changes to its file by other programs could not be followed.";
    return {};
}

void BoxStorage::takeLock()
{
    // Another process deletes the lock file while it still holds the lock; an open that raced
    // with that deletion holds a lock on a file no longer in the directory, so check and retry.
    for (int attempt = 0; attempt < 16; ++attempt) {
        int fd = openFile(lockPath_, O_RDWR | O_CREAT);
        int rc;
        do {
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            const int error = errno;
            ::close(fd); // the file belongs to whoever holds the lock: leave it
            throwErrno(error, "Could not lock " + lockPath_);
        }
        struct stat held, named;
        if (::fstat(fd, &held) == 0 && ::stat(lockPath_.c_str(), &named) == 0
            && held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
            lockFd_ = fd;
            if (held.st_size != 0 && ::ftruncate(fd, 0) != 0) {
                // An empty lock file is tidiness, not correctness: the lock is what counts.
            }
            return;
        }
        ::close(fd);
    }
    throwErrno(EAGAIN, "Could not lock " + lockPath_);
}

void BoxStorage::initialize(const AdapterRegistry &registry, KeyIndex &index, Zell *engine)
{
    if (fd_ < 0 || lockFd_ < 0)
        throw ZellError("Box file is not open.");

    // The file is read front to back, in blocks of whole frames, into memory the engine owns.
    // Each frame is checked as it will be read (checksum, key, the value's encoding) without
    // building its value; the index keeps where the frame lies and its checksum, and the value
    // is built when it is first read, from the frame read anew and checked against that
    // checksum (see KeyIndex). Large files are checked on a few threads while the next blocks
    // are read; the frames go into the index in file order, up to the first frame that is
    // damaged (the tail cut off below) or does not decode (the box does not open), exactly as
    // when the frames are read one after another. A block is freed once its frames are in the
    // index, and only a few are read ahead of it: the box holds its index, not a copy of the
    // file. A file that gets shorter while it is read ends where the reads end.
    uint64_t length = fileLength(fd_, boxPath_);
    index.setDecoder(registry, engine, boxName_);
    index.setFile(fd_);
    if (length > 0)
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);

    index.beginLoad();
    std::deque<LoadBlock> blocks;
    std::unique_ptr<BlockCheckers> checkers;
    std::unique_ptr<ReadAhead> readAhead;
    size_t inFlight = 1; // blocks read and not yet in the index
    if (length > loadChunkSize) {
        try {
            readAhead = std::make_unique<ReadAhead>(fd_, length);
        } catch (const std::system_error &) {
            // No thread to spare: the blocks are read from the disk as they come.
        }
        const unsigned threads = checkThreads();
        checkers = std::make_unique<BlockCheckers>(registry, threads);
        inFlight = size_t(threads) + 2;
    }
    // The buffers of the blocks in the index are used again for the next ones, so that their
    // pages are faulted in once.
    std::vector<BulkVector<uint8_t>> spare;
    std::vector<BulkVector<LoadOrder::Item>> spareOrders;
    int64_t recovery = -1;
    size_t applied = 0;
    bool stopped = false; // a frame failed its check: nothing after it counts
    const auto apply = [&](LoadBlock &block) {
        index.applyLoaded(
            block.bytes.data(), block.starts.data(), block.checked, block.fileOffset, &block.order);
        if (block.size == loadChunkSize)
            spare.push_back(std::move(block.bytes));
        block.bytes = {};
        spareOrders.push_back(std::move(block.order.items));
        block.order = LoadOrder();
        if (block.checked == block.starts.size())
            return;
        stopped = true;
        if (!block.damaged)
            std::rethrow_exception(block.error);
        recovery = static_cast<int64_t>(block.fileOffset + block.starts[block.checked]);
    };

    uint64_t next = 0; // where the next block starts: the first frame not in a block yet
    while (next < length && recovery < 0 && !stopped) {
        while (blocks.size() - applied >= inFlight && !stopped) {
            if (checkers)
                checkers->waitFor(&blocks[applied]);
            apply(blocks[applied++]);
        }
        if (stopped)
            break;
        LoadBlock &block = blocks.emplace_back();
        block.fileOffset = next;
        size_t size = static_cast<size_t>(std::min<uint64_t>(loadChunkSize, length - next));
        if (!spareOrders.empty()) {
            block.order.items = std::move(spareOrders.back());
            spareOrders.pop_back();
        }
        if (size == loadChunkSize && !spare.empty()) {
            block.bytes = std::move(spare.back());
            spare.pop_back();
        } else {
            block.bytes.resize(size);
        }
        block.size = size;
        size_t got = readUpTo(fd_, block.bytes.data(), size, next, boxPath_);
        if (got < size)
            length = next + got;
        size_t at = 0;
        while (at < got) {
            const uint64_t left = length - (next + at);
            if (left < 4) {
                recovery = static_cast<int64_t>(next + at);
                break;
            }
            if (got - at < 4)
                break; // the frame starts the next block
            const uint32_t frameLength = load32le(block.bytes.data() + at);
            if (frameLength < 8 || frameLength > left) {
                recovery = static_cast<int64_t>(next + at);
                break;
            }
            if (frameLength > got - at) {
                if (at > 0)
                    break; // the frame starts the next block
                // A frame larger than a block is a block of its own.
                BulkVector<uint8_t> whole(frameLength);
                std::memcpy(whole.data(), block.bytes.data(), got);
                got += readUpTo(fd_, whole.data() + got, frameLength - got, next + got, boxPath_);
                block.bytes = std::move(whole);
                block.size = frameLength;
                if (got < frameLength) {
                    length = next + got;
                    recovery = static_cast<int64_t>(next);
                    break;
                }
            }
            block.starts.push_back(static_cast<uint32_t>(at));
            at += frameLength;
        }
        block.end = next + at;
        next = block.end;
        if (block.starts.empty()) {
            blocks.pop_back();
            break;
        }
        if (blocks.size() == 1 && next < length) {
            // Size the index once, from the frames of the first block, instead of growing it
            // over and over while loading.
            index.reserve(static_cast<size_t>(double(length) / double(block.end - block.fileOffset)
                * double(block.starts.size()) * 1.05));
        }
        if (checkers) {
            checkers->submit(&block);
        } else {
            checkBlock(block, registry);
        }
        while (applied < blocks.size() && !stopped
            && (!checkers || checkers->isDone(&blocks[applied])))
            apply(blocks[applied++]);
    }
    while (applied < blocks.size() && !stopped) {
        if (checkers)
            checkers->waitFor(&blocks[applied]);
        apply(blocks[applied++]);
    }
    checkers.reset();
    readAhead.reset();
    index.settle();
    appendOffset_ = length;

    if (recovery >= 0) {
        detail::printNotice("Recovering corrupted box.");
        // Nothing is cut off that is not kept: the damaged frame may be one flipped bit away
        // from every key the box had.
        const auto cut = static_cast<uint64_t>(recovery);
        try {
            damagedCopy_ = keepDamagedTail(cut, length);
        } catch (const std::exception &e) {
            keptTailFailure_ = e.what();
            detail::printNotice("Could not keep the damaged part of " + boxPath_ + ": "
                + keptTailFailure_ + "; the box file stays as it is.");
            appendOffset_ = cut;
            tailLeft_ = true;
            return;
        }
        detail::printNotice("Kept the damaged part (" + std::to_string(length - cut)
            + " bytes from byte " + std::to_string(cut) + ") in " + damagedCopy_ + ".");
        if (::ftruncate(fd_, recovery) != 0)
            throwErrno(errno, "Could not truncate " + boxPath_);
        appendOffset_ = cut;
    }
}

std::string BoxStorage::keepDamagedTail(uint64_t from, uint64_t length)
{
    // Named with the time to the microsecond, so that repairs in quick succession (a box cut
    // again and again) each keep their own copy.
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm local {};
    ::localtime_r(&now.tv_sec, &local);
    char stamp[48];
    const size_t written = std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::snprintf(stamp + written, sizeof stamp - written, ".%06ld", now.tv_nsec / 1000);
    const std::string base = homePath_ + "/" + boxName_ + "." + stamp;
    std::string path;
    int out = -1;
    for (int n = 1; out < 0; ++n) {
        // Never over an earlier copy: a second repair within the same microsecond gets "-2".
        path = base + (n == 1 ? "" : "-" + std::to_string(n)) + ".damaged";
        do {
            out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        } while (out < 0 && errno == EINTR);
        if (out < 0 && (errno != EEXIST || n >= 100))
            throwErrno(errno, "Could not create " + path);
    }
    try {
        std::vector<uint8_t> buffer(
            static_cast<size_t>(std::min<uint64_t>(length - from, 1 << 20)));
        for (uint64_t at = from; at < length;) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), length - at));
            const size_t got = readUpTo(fd_, buffer.data(), want, at, boxPath_);
            if (got == 0)
                break; // the file got shorter meanwhile: what there was is kept
            for (size_t done = 0; done < got;) {
                const ssize_t w = ::pwrite(
                    out, buffer.data() + done, got - done, static_cast<off_t>(at - from + done));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0)
                    throwErrno(w < 0 ? errno : EIO, "Could not write " + path);
                done += static_cast<size_t>(w);
            }
            at += got;
        }
        // On disk before the box file loses these bytes.
        if (::fsync(out) != 0)
            throwErrno(errno, "Could not sync " + path);
    } catch (...) {
        ::close(out);
        ::unlink(path.c_str());
        throw;
    }
    ::close(out);
    syncDirectory();
    return path;
}

void BoxStorage::checkLength(const char *doing) const
{
    // A seek to the end costs a little less than fstat; the handle's position it moves is used
    // by nothing, since every read and write of the box file names its offset.
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end < 0)
        throwErrno(errno, "Could not read the length of " + boxPath_);
    const auto length = static_cast<uint64_t>(end);
    if (length < appendOffset_) {
        throw damagedBox(boxName_,
            std::string(doing) + ": its file is " + std::to_string(length)
                + " bytes long, shorter than the " + std::to_string(appendOffset_)
                + " bytes written to it.");
    }
    // Longer: another program wrote behind the frames (or cut the file and made it longer
    // again); what it wrote is not a frame of this box.
    if (length > appendOffset_ && !tailLeft_) {
        throw damagedBox(boxName_,
            std::string(doing) + ": its file is " + std::to_string(length)
                + " bytes long, longer than the " + std::to_string(appendOffset_)
                + " bytes written to it.");
    }
}

void BoxStorage::checkLengthUnleased()
{
    // What kept the lease from being held (another program that had the file open) may have
    // ended: it is asked for again every so many writes. The length is checked after it is
    // taken, so a cut before it shows here and a cut after it breaks the lease.
    if (leaseRetry_ == 0) {
        leaseRetry_ = 256;
        lease_.take(fd_);
    }
    --leaseRetry_;
    checkLength("Could not write");
}

void BoxStorage::append(std::span<const uint8_t> bytes)
{
    if (fd_ < 0)
        throw ZellError("Box has already been closed.");
    // A file cut short behind the engine's back would get a hole of zeros before these frames,
    // and they would be lost with the tail at the next open. While the lease is held, nobody
    // has cut the file or opened it since the lease was taken: its length is what was written.
    if (!lease_.held())
        checkLengthUnleased();
    const uint8_t *data = bytes.data();
    size_t left = bytes.size();
    uint64_t at = appendOffset_;
    while (left > 0) {
        const ssize_t w = ::pwrite(fd_, data, left, static_cast<off_t>(at));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            const int error = w < 0 ? errno : EIO;
            // Cut off what got through, so the next append starts at a frame boundary.
            if (::ftruncate(fd_, static_cast<off_t>(appendOffset_)) != 0) {
                // The next append writes over it; the next open cuts what is left of it.
                tailLeft_ = true;
            }
            throwErrno(error, "Could not write " + boxPath_);
        }
        data += w;
        left -= static_cast<size_t>(w);
        at += static_cast<uint64_t>(w);
    }
    appendOffset_ = at;
    if (copy_)
        copy_->appended.store(at, std::memory_order_release);
}

template <class Work> void BoxStorage::whileSyncingDirectory(const Work &work)
{
    // The sync waits for the file system's journal (up to tens of milliseconds while the disk
    // writes back), the work for memory: neither waits for the other. The sync's failure is
    // thrown after the work is done, as it would be after the work.
    std::exception_ptr failure;
    std::thread sync;
    try {
        sync = std::thread([this, &failure] {
            try {
                syncDirectory();
            } catch (...) {
                failure = std::current_exception();
            }
        });
    } catch (const std::system_error &) {
        // Synced below, after the work.
    }
    try {
        work();
    } catch (...) {
        if (sync.joinable())
            sync.join();
        throw;
    }
    if (!sync.joinable()) {
        syncDirectory();
        return;
    }
    sync.join();
    if (failure)
        std::rethrow_exception(failure);
}

void BoxStorage::compact(KeyIndex &index)
{
    if (fd_ < 0)
        throw ZellError("Box has already been closed.");
    const uint64_t length = fileLength(fd_, boxPath_);
    if (length < appendOffset_)
        throw damagedBox(boxName_, compactionDamage("Unexpected EOF."));
    if (index.deadRangesValid() && !copy_) {
        // The index knows where the dead bytes are: the copy is the file without them, made as
        // a background compaction makes it, waited for here.
        startCompaction(index);
        finishCompaction(index);
        index.resetDeadFrames();
        return;
    }
    // The live frames keep the order they have in the file: the copy is one pass over the file,
    // and finding the frames takes a pass over the index's hash table, not a walk in key order.
    BulkVector<WrittenFrame> frames = index.framesInFileOrder();
    int outFd = openFile(compactionPath_, O_RDWR | O_CREAT | O_TRUNC);
    uint64_t newLength = 0;
    try {
        newLength = copyLiveFrames(
            frames, fd_, appendOffset_, boxPath_, outFd, compactionPath_, boxName_);
        // The copy must be on disk before it replaces the box file.
        if (::fsync(outFd) != 0)
            throwErrno(errno, "Could not sync " + compactionPath_);
        if (::rename(compactionPath_.c_str(), boxPath_.c_str()) != 0)
            throwErrno(errno, "Could not rename " + compactionPath_);
    } catch (...) {
        ::close(outFd);
        // The lock is ours, so is the copy cut short: it goes now, not at the next open.
        ::unlink(compactionPath_.c_str());
        throw;
    }

    // The renamed copy is the box file now; its handle serves from here on. Closing the old
    // file's last handle frees its blocks and pages, which no writer need wait for.
    const int oldFd = std::exchange(fd_, outFd);
    rewatch();
    try {
        std::thread([oldFd] { ::close(oldFd); }).detach();
    } catch (...) {
        ::close(oldFd);
    }
    appendOffset_ = newLength;
    whileSyncingDirectory([&] { KeyIndex::placeInOrder(frames); });
    index.setFile(fd_);
    index.resetDeadFrames();
}

void BoxStorage::syncDirectory()
{
    // Makes a rename durable.
    const int dir
        = ::open(homePath_.empty() ? "/" : homePath_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        throwErrno(errno, "Could not open " + homePath_);
    const int rc = ::fsync(dir);
    const int error = errno;
    ::close(dir);
    if (rc != 0)
        throwErrno(error, "Could not sync " + homePath_);
}

void BoxStorage::startCompaction(KeyIndex &index, std::function<void()> gate)
{
    if (fd_ < 0)
        throw ZellError("Box has already been closed.");
    if (copy_)
        return;
    const uint64_t length = fileLength(fd_, boxPath_);
    if (length < appendOffset_)
        throw damagedBox(boxName_, compactionDamage("Unexpected EOF."));
    auto c = std::make_unique<BackgroundCopy>();
    c->outFd = openFile(compactionPath_, O_RDWR | O_CREAT | O_TRUNC);
    c->dead = index.takeDeadRanges();
    c->end = appendOffset_;
    c->appended.store(appendOffset_);
    c->tailCopied = appendOffset_;
    c->deadAtStart = index.deadFrames();
    c->gate = std::move(gate);
    BackgroundCopy *raw = c.get();
    const int inFd = fd_;
    try {
        c->thread = std::thread([raw, inFd, box = boxPath_, path = compactionPath_,
                                    name = boxName_] { raw->run(inFd, box, path, name); });
    } catch (...) {
        ::close(c->outFd);
        ::unlink(compactionPath_.c_str());
        index.returnDeadRanges(c->dead);
        throw;
    }
    copy_ = std::move(c);
}

bool BoxStorage::copyFinished() const
{
    return copy_ && copy_->finished.load(std::memory_order_acquire);
}

void BoxStorage::finishCompaction(KeyIndex &index)
{
    if (!copy_)
        return;
    std::unique_ptr<BackgroundCopy> c = std::move(copy_);
    c->thread.join();
    const uint64_t newLength = c->copied + (appendOffset_ - c->end);
    try {
        if (c->error)
            std::rethrow_exception(c->error);
        // The frames appended while the copy ran follow it as they are (dead or not), each
        // checked as it is read.
        c->copy->copyStretch(c->tailCopied, appendOffset_, appendOffset_);
        c->copy->flush();
        // The copy must be on disk before it replaces the box file.
        if (::fsync(c->outFd) != 0)
            throwErrno(errno, "Could not sync " + compactionPath_);
        if (::rename(compactionPath_.c_str(), boxPath_.c_str()) != 0)
            throwErrno(errno, "Could not rename " + compactionPath_);
    } catch (...) {
        ::close(c->outFd);
        ::unlink(compactionPath_.c_str());
        index.returnDeadRanges(c->dead);
        throw;
    }
    // The old file is gone from the directory: closing its last handle frees all its blocks
    // and pages, a tenth of a second or more for a large file, which no writer need wait for.
    const int oldFd = std::exchange(fd_, c->outFd);
    rewatch();
    try {
        std::thread([oldFd] { ::close(oldFd); }).detach();
    } catch (...) {
        ::close(oldFd);
    }
    appendOffset_ = newLength;
    const BackgroundCopy &moved = *c;
    whileSyncingDirectory([&] {
        index.moveFrames(
            [&moved](int64_t offset) { return moved.moved(offset); }, c->deadAtStart, fd_);
    });
}

void BoxStorage::abandonCompaction()
{
    if (!copy_)
        return;
    copy_->cancelled.store(true);
    copy_->thread.join();
    ::close(copy_->outFd);
    ::unlink(compactionPath_.c_str());
    copy_.reset();
}

void BoxStorage::close()
{
    abandonCompaction();
    // The file must still hold every byte written to it; if it does not, the next open keeps
    // the whole frames that are left, and whoever closes learns of the loss.
    std::exception_ptr damage;
    if (fd_ >= 0) {
        try {
            checkLength("Could not close");
        } catch (...) {
            damage = std::current_exception();
        }
    }
    release();
    if (damage)
        std::rethrow_exception(damage);
}

void BoxStorage::release() noexcept
{
    abandonCompaction();
    watch_.reset(); // before the close, which would look like another writer's
    lease_.forget();
    closeFd(fd_);
    if (lockFd_ >= 0) {
        ::unlink(lockPath_.c_str());
        closeFd(lockFd_);
    }
}

} // namespace tav::store
