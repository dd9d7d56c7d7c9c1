#pragma once

#include "store/file_tasks.h"
#include "store/value.h"
#include "store/value_type.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tav::store {

class BoxStorage;
class FileTaskQueue;
class KeyIndex;
class StoredEntry;
class ValueWriter;
class Zell;
class ZellList;
struct BatchFrame;
struct BoxChangeEvent;

// One open box: keys (integers 0..2^32-1, or texts of at most 255 UTF-8 bytes) mapped to
// values, held whole in memory and backed by an append-only file (see frame.h).
//
// Made by Zell::openBox, shared by everyone who opens the same name; the engine keeps it until
// it is closed. After close() (or Zell::closeAllBoxes) every operation on this object throws
// ZellError "Box has already been closed."; opening the name again makes a new Box.
//
// Opening checks every frame of the file (checksum, key, the encoding of the value) and keeps
// where each frame lies and its checksum; a value is built when it is first read, from its
// frame read anew from the file and checked against that checksum. A file changed or cut short
// behind the engine's back meanwhile (another program, a failing disk) makes that read, and a
// write, compaction or close that finds the file shorter than what was written, fail with
// ZellError "Box \"<name>\" is damaged: ..." (see damagedBox); the box stays open for reading its
// other keys, and the next open keeps the frames before the first damaged one (the rest is kept
// aside in a ".damaged" file, see BoxStorage::initialize). From then on, and once the box learns
// that another program wrote to its file, renamed or replaced it (see WatchedFile), or made it
// longer or shorter than what was written, every write and compaction fails with that damage
// error ("... It takes no more writes until it is opened again."): nothing is acknowledged that
// the next open would cut off. A compaction is still allowed; when it succeeds, the file is a
// copy of frames each checked as it was copied, and the box takes writes again. Every other
// read comes from memory. A write is applied in memory at once (get() sees it before the
// write reaches the file), then appended to the file behind every earlier write of the box, as
// one write() per batch with no fsync. When the append fails, the change is undone in memory
// and the write fails with the file system's error (std::system_error). After a successful
// append the box compacts its file when more than 60 dead frames make up more than 15 % of the
// live keys; a compaction failure does not fail the write (its frames are on disk): it is
// printed on standard output and kept in lastCompactionError(), and the compaction is tried
// again once as many frames have died since as the rule asks for.
//
// A small file is compacted inside the write that calls for it. A large one (from
// backgroundCompactionFrom() bytes) is copied on a helper thread while reads and writes go on
// in memory and appends go on at the end of the box file: the copy takes the frames live when
// it began, found through the dead ranges the index keeps (no walk over the index). The first
// write after the copy is done (or compact(), or close(), which wait for it) appends the frames
// written meanwhile to the copy, syncs it, renames it over the box file and moves the index's
// offsets: that step is the only part a write waits for. Killed at any moment, the box file is
// either the old one with every append or the synced copy with every append. Writes that are
// applied before their append (a runner that holds tasks) keep the compaction on the runner,
// where it waits for them, since a rollback must find what it restores in the file.
//
// Each write has a synchronous form, which throws, and a form that reports through a
// Completion. With the engine's default task runner both finish before they return; with a
// runner that holds file tasks (tests), the synchronous forms return once the change is applied
// in memory and queued, and only the completion form learns the outcome.
//
// Not thread-safe: use a box from one thread.
class Box : public std::enable_shared_from_this<Box>
{
public:
    ~Box();
    Box(const Box &) = delete;
    Box &operator=(const Box &) = delete;

    // The lower-cased name, which is also the base of the file names.
    const std::string &name() const { return name_; }
    const ValueType &valueType() const { return type_; }
    bool isOpen() const { return open_; }

    // The stored value, or defaultValue when the key has none. A key stored with null gives
    // null.
    Value get(const Key &key, Value defaultValue = {}) const;
    bool containsKey(const Key &key) const;
    // Values and keys of all live keys in key order (integers ascending, then texts by UTF-16
    // code units).
    std::vector<Value> values() const;
    std::vector<Key> keys() const;
    size_t length() const;
    bool isEmpty() const;

    void put(const Key &key, Value value);
    // One frame per entry, written as one batch; a key given twice keeps its last value, at
    // the place of its first occurrence.
    void putAll(std::vector<std::pair<Key, Value>> entries);
    // Keys without a value write nothing; a batch that changes nothing writes nothing.
    void remove(const Key &key);
    void removeAll(const std::vector<Key> &keys);
    // Rewrites the file with only its live frames (nothing when there are no dead frames).
    void compact();
    // Waits for every write and compaction queued before it, closes the file and deletes the
    // lock file. Closing twice does nothing.
    void close();

    void putAsync(const Key &key, Value value, Completion done);
    void putAllAsync(std::vector<std::pair<Key, Value>> entries, Completion done);
    void removeAsync(const Key &key, Completion done);
    void removeAllAsync(const std::vector<Key> &keys, Completion done);
    void compactAsync(Completion done);
    void closeAsync(Completion done);

    // Change events, delivered as each change is applied in memory (also for rollbacks).
    int watch(std::function<void(const BoxChangeEvent &)> listener);
    void unwatch(int id);

    // The identity of the entry currently stored under a key (for reference lists), or nullptr.
    std::shared_ptr<StoredEntry> entry(const Key &key);

    // For tests and diagnostics.
    uint64_t deadFrames() const;
    uint64_t fileLength() const; // the end of the last whole frame
    const std::string &path() const;
    size_t pendingWrites() const;
    std::exception_ptr lastCompactionError() const { return lastCompactionError_; }
    bool compactionRunning() const;
    // Files of at least this many bytes are compacted on a helper thread (4 MiB by default).
    uint64_t backgroundCompactionFrom() const { return backgroundFrom_; }
    void setBackgroundCompactionFrom(uint64_t bytes) { backgroundFrom_ = bytes; }
    // Runs on the helper thread before each background copy starts (tests hold the copy).
    void setCompactionGate(std::function<void()> gate) { compactionGate_ = std::move(gate); }

    // The rule every box compacts by, checked after each successful write: more than 60 dead
    // frames and more than 15 % of the live keys.
    static bool compactionRule(size_t liveKeys, uint64_t deadFrames);

private:
    friend class Zell;
    friend class ZellList;
    Box(Zell *engine, std::string name, ValueType type, std::shared_ptr<FileTaskRunner> runner,
        std::string homePath);

    void checkOpen() const;
    // checkOpen and checkDamage.
    void checkWritable();
    // Throws the box's damage error once it has found damage, or a change that another
    // program made to its file: nothing is written that the next open would cut off. Holds
    // until the box is opened again or a compaction puts a checked copy in place (compacted).
    void checkDamage();
    void compacted();
    void refuse(const std::string &damage);
    // Keeps a damage error that a write or compaction met (see checkDamage); returns the error
    // to report: the box's damage error for damage, else `error`.
    std::exception_ptr noteFailure(std::exception_ptr error);
    ValueWriter &scratch();
    void releaseScratch();
    bool tryPutInline(const Key &key, Value &value);
    bool compactionDue() const;
    void compactAfterWrite();
    void writeFrames(std::vector<BatchFrame> frames, Completion done);
    void queueBatch(std::vector<BatchFrame> frames, Completion done);
    void afterWrite(Completion done);
    void scheduleCompaction(Completion done, bool report);
    bool startBackgroundCompaction();
    void finishBackgroundCompaction();
    void compactionFailed(std::exception_ptr error, bool report);
    void beginClose(Completion done, bool forgetInEngine);

    Zell *engine_;
    std::string name_;
    ValueType type_;
    std::unique_ptr<BoxStorage> storage_;
    std::unique_ptr<KeyIndex> index_;
    std::shared_ptr<FileTaskQueue> tasks_;
    std::unique_ptr<ValueWriter> scratch_; // encodes each batch; kept between writes
    bool open_ = true;
    std::exception_ptr lastCompactionError_;
    std::string refusal_; // the damage error every write gets, once found
    uint64_t deadFramesAtFailure_ = 0; // deadFrames when the last compaction failed
    uint64_t backgroundFrom_ = uint64_t(4) << 20;
    std::function<void()> compactionGate_;
};

} // namespace tav::store
