#pragma once

#include "store/file_watch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace tav::store {

class AdapterRegistry;
class KeyIndex;
class Zell;

// The files of one open box in its home directory h (see frame.h for the format):
//   h/n.zell   the frames
//   h/n.zellc  the compacted copy while a compaction runs
//   h/n.lock   held with an exclusive, non-blocking flock while the box is open
//
// All methods do their file work synchronously and throw on failure: std::system_error for the
// file system (with the path in the message), ZellError for the engine's own conditions, the
// decoding errors of a box file that cannot be read. The box runs them as file tasks, in order.
// Files are created 0600 and missing directories 0700.
class BoxStorage
{
public:
    BoxStorage(std::string homePath, const std::string &boxName);
    ~BoxStorage();
    BoxStorage(const BoxStorage &) = delete;
    BoxStorage &operator=(const BoxStorage &) = delete;

    // What another program is known to have done to the box file since it was opened (see
    // WatchedFile), as the end of a damage message; "" when nothing is known. No system call
    // unless the file's attributes changed (then one, to tell a chmod from a deletion).
    std::string changedFile();
    // Whether changedFile() may have anything to say: one load, for the write path.
    bool mayHaveChanged() const { return watch_ && watch_->events() != 0; }
    // When the open found a damaged tail and could not keep it aside, the tail stays in the
    // file and this says why (the box then takes no writes); else "".
    const std::string &keptTailFailure() const { return keptTailFailure_; }
    // The file the last open kept the damaged tail in, or "".
    const std::string &damagedCopy() const { return damagedCopy_; }

    // More than 60 dead frames and more than 15 % of the live key count (no live keys: any
    // dead frame beyond 60 counts).
    static bool shouldCompact(size_t liveKeys, uint64_t deadFrames);

    // Creates the home directory when missing and takes the lock (another process holding it:
    // std::system_error, and no file of the box is touched). Then settles a leftover compaction
    // file (deleted next to a box file; renamed into place, with "Restoring compacted file."
    // printed, when the box file is missing), creates an empty box file when there is none, and
    // opens it.
    void open();
    // Reads the whole box file into the index and cuts a damaged tail off ("Recovering
    // corrupted box." printed). The bytes cut off are kept first, in a file of their own beside
    // the box named with the time, "<name>.<yyyyMMdd-HHmmss>.damaged" (0600), whose path is
    // printed too; when that copy cannot be made, nothing is cut (keptTailFailure). Decoding errors
    // leave the box unopened. The index reads the values it has not built from the box file
    // (KeyIndex::setFile).
    void initialize(const AdapterRegistry &registry, KeyIndex &index, Zell *engine);
    // One write of a whole batch at appendOffset. When it fails, bytes past appendOffset are cut
    // off again so that the next append starts at the same place, and the error is thrown. A
    // file shorter than appendOffset (cut behind the engine's back) gets no write: the box's
    // damage error (damagedBox). The length is known without a system call while the file's
    // lease is held (FileLease: nobody has cut the file or opened it since), else asked for.
    void append(std::span<const uint8_t> bytes);
    // Copies the bytes of every live frame, in file order, into the compaction file, syncs it,
    // renames it over the box file and syncs the directory; then gives the frames their new
    // offsets and resets deadFrames. Every frame is checked as it is copied: one that is not in
    // the file as written fails the compaction with the box's damage error. On failure the box
    // file, the index and appendOffset are unchanged, and the partial copy is deleted.
    void compact(KeyIndex &index);

    // Compaction on a helper thread, for large files: the copy of the frames that are live now
    // is made while appends go on, from the index's dead ranges (see KeyIndex), without a walk
    // over the index. startCompaction takes the dead ranges and starts the copy of the file up
    // to appendOffset (`gate`, when given, runs on the helper thread first: tests hold the copy
    // with it). copyFinished() tells whether the helper is done. finishCompaction waits for it,
    // appends what was written to the box file since to the copy, syncs the copy, renames it over
    // the box file, syncs the directory and gives every frame in the index its new offset. When
    // the copy or any of these steps fails, the box file and the index stay as they were (the
    // dead ranges are given back), the copy is deleted and the error thrown.
    void startCompaction(KeyIndex &index, std::function<void()> gate = {});
    bool compactionRunning() const { return copy_ != nullptr; }
    bool copyFinished() const;
    void finishCompaction(KeyIndex &index);
    // Stops a running copy and deletes it (when the box goes away without closing).
    void abandonCompaction();

    // Closes the box file, then deletes the lock file while still holding the lock (so it can
    // never delete a lock file that another process has taken since) and releases it. When the
    // file has become shorter than what was written to it, everything is closed all the same
    // and the box's damage error is thrown.
    void close();

    uint64_t appendOffset() const { return appendOffset_; }
    bool isOpen() const { return fd_ >= 0; }
    bool compactionScheduled() const { return compactionScheduled_; }
    void setCompactionScheduled(bool scheduled) { compactionScheduled_ = scheduled; }

    const std::string &boxPath() const { return boxPath_; }
    const std::string &compactionPath() const { return compactionPath_; }
    const std::string &lockPath() const { return lockPath_; }
    const std::string &homePath() const { return homePath_; }

    // Size of the pieces a box file is checked in at open.
    static constexpr size_t loadChunkSize = size_t(4) << 20;

private:
    struct BackgroundCopy;
    void takeLock();
    void syncDirectory();
    // Runs `work` while the directory is synced on a thread of its own (after a rename).
    template <class Work> void whileSyncingDirectory(const Work &work);
    // Throws the box's damage error when the file is shorter than appendOffset.
    void checkLength(const char *doing) const;
    // The write's check while the lease is not held: takes it again now and then, then checks
    // the length.
    void checkLengthUnleased();
    // close() without the check, for the destructor.
    void release() noexcept;
    // Watches the box file anew after a compaction put its copy in place.
    void rewatch();
    // Copies [from, length) of the box file into a new ".damaged" file; returns its path.
    std::string keepDamagedTail(uint64_t from, uint64_t length);

    std::string homePath_;
    std::string boxName_;
    std::string boxPath_;
    std::string compactionPath_;
    std::string lockPath_;
    int fd_ = -1;
    int lockFd_ = -1;
    uint64_t appendOffset_ = 0;
    bool tailLeft_ = false; // a failed append could not cut off what it wrote
    bool compactionScheduled_ = false;
    std::shared_ptr<WatchedFile> watch_;
    FileLease lease_; // on fd_
    uint32_t leaseRetry_ = 0; // writes until the lease is asked for again
    std::string keptTailFailure_;
    std::string damagedCopy_;
    std::unique_ptr<BackgroundCopy> copy_;
};

} // namespace tav::store
