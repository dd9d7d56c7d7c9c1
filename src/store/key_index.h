#pragma once

#include "store/key_skip_list.h"
#include "store/value.h"
#include "store/zell_error.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tav::store {

class AdapterRegistry;
class Box;
class StoredEntry;
class Zell;

// A key's new value after a change; deleted is true for a removal (value is then null).
struct BoxChangeEvent
{
    Key key;
    Value value;
    bool deleted = false;

    friend bool operator==(const BoxChangeEvent &, const BoxChangeEvent &) = default;
};

// One frame of a write batch, as the index applies it.
struct BatchFrame
{
    Key key;
    Value value;
    bool deleted = false;
    uint32_t length = 0; // encoded size in the file
    uint32_t crc = 0; // the frame's checksum as encoded
};

// The frames of one block of a box file being loaded, in key order: worked out on the thread
// that checked the block, so that the opening thread puts the block's keys into the index in that
// order and the index's order comes from merging the blocks (see KeySkipList::beginRuns).
struct LoadOrder
{
    struct Item
    {
        uint64_t rank; // KeySkipList::rankOf(key, common)
        uint64_t hash; // KeySkipList::hashOf(key)
        uint32_t frame; // which of the block's frames
        uint32_t crc; // the frame's checksum (its last four bytes)
    };
    // In key order; frames with equal keys in file order. Taken from bulk memory (room for at
    // least bulk::threshold bytes), so that its pages are faulted in by one call, not one by one.
    BulkVector<Item> items;
    size_t common = 0; // the length of the prefix that the block's text keys share
    std::string prefix; // that prefix
    bool hasText = false;

    // Orders the `count` (checked) frames that start at `starts` in `block`.
    void build(const uint8_t *block, const uint32_t *starts, size_t count);
};

// All live entries of one open box in memory: key -> current frame, the count of dead frames
// in the box file, the queue of writes applied here but not yet confirmed on disk, and change
// events.
//
// Pending writes: beginBatch applies a batch at once (reads see it immediately) and queues it;
// when its append finishes, commitBatch (success) or cancelBatch (failure) is called for the
// oldest queued batch, since appends finish in the order they were begun. cancelBatch undoes the
// batch in memory but leaves every key that a later queued batch touched: the later batch's
// values stay, and what the failed batch had replaced becomes what the later batch would restore
// should it fail as well.
//
// deadFrames counts frames in the file superseded by a later frame or removed by a deletion
// (deletion frames themselves are not counted); rollbacks never lower it, only a compaction
// resets it.
class KeyIndex
{
public:
    using Listener = std::function<void(const BoxChangeEvent &)>;

    explicit KeyIndex(std::weak_ptr<Box> box = {});
    ~KeyIndex();
    KeyIndex(const KeyIndex &) = delete;
    KeyIndex &operator=(const KeyIndex &) = delete;

    // --- reads
    size_t length() const { return list_.length(); }
    uint64_t deadFrames() const { return deadFrames_; }
    // The current value, or nullptr; valid until the next change of the index. A value not yet
    // built is read from the box file (see setFile); a frame that is no longer there as it was
    // written throws the box's damage error (damagedBox).
    const Value *get(const Key &key) const;
    bool contains(const Key &key) const { return frame(key) != nullptr; }
    // Throws as get() when a value not yet built cannot be read.
    std::vector<Value> values() const;
    std::vector<Key> keys() const;
    // The damage error of the first read that found its frame changed, or "".
    const std::string &damageFound() const { return damageFound_; }
    void forgetDamage() { damageFound_.clear(); }
    // The frame kept for a key (offset, length; its value may not be built yet: see get()), or
    // nullptr.
    const IndexedFrame *frame(const Key &key) const;
    // Visits every live frame in key order, its value built (throws as get()).
    void forEach(const std::function<void(const KeyRef &, const IndexedFrame &)> &visit) const;
    int height() const { return list_.height(); }

    // --- writes
    // Applies one frame (a deletion when frame.deleted). Without events when withEvents is
    // false, as when loading. Returns the frame taken out of the index, if any; counts it dead.
    std::optional<IndexedFrame> indexInsert(
        const KeyRef &key, IndexedFrame frame, bool deleted, bool withEvents);
    // Starts fetching the hash slot of a key that is about to be written; returns its hash.
    uint64_t prefetch(const KeyRef &key) const
    {
        const uint64_t hash = KeySkipList::hashOf(key);
        list_.prefetch(hash);
        return hash;
    }
    // Starts fetching the index's entry of a key a while after prefetch() gave its hash (while
    // its frame is being appended, say), so that applying the write finds it at hand.
    void prefetchEntry(uint64_t hash) const { list_.prefetchNode(hash); }
    // Applies a frame whose append has already succeeded at `offset` (nothing pending).
    void applyWritten(const KeyRef &key, Value value, bool deleted, uint32_t length,
        uint64_t offset, uint32_t crc);
    // The same for a put whose key hash is known.
    void applyWrittenPut(const KeyRef &key, uint64_t hash, Value value, uint32_t length,
        uint64_t offset, uint32_t crc);
    // Applies a batch (distinct keys, lengths filled in) and queues it. Returns false, queuing
    // nothing, when it changed nothing.
    bool beginBatch(std::vector<BatchFrame> frames);
    // The oldest queued batch reached the file; its frames start at startOffset, in order.
    void commitBatch(uint64_t startOffset);
    // The oldest queued batch's append failed; undo it (see above).
    void cancelBatch();
    bool hasPending() const { return !transactions_.empty(); }
    size_t pendingCount() const { return transactions_.size(); }

    // Reads a whole box file into the (empty) index without events. Returns the recovery offset
    // (-1 when every frame was read); decoding errors of intact frames propagate.
    int64_t load(std::span<const uint8_t> bytes, const AdapterRegistry &registry, Zell *engine);

    // The same a piece at a time: applies the whole frames at the start of `chunk` (which lies
    // at chunkOffset in a file of fileLength bytes). Stops at a frame that continues past the
    // chunk (consumed tells where) or at the first damaged frame (recovery >= 0).
    struct LoadProgress
    {
        size_t consumed;
        int64_t recovery;
    };
    LoadProgress loadChunk(std::span<const uint8_t> chunk, uint64_t chunkOffset,
        uint64_t fileLength, const AdapterRegistry &registry, Zell *engine);
    // Loading without building values: the index keeps where each frame lies and its checksum,
    // and builds a frame's value when it is first read, from the frame's bytes read anew from
    // the box file into memory of its own and checked against that checksum. `boxName` names
    // the box in the damage error. The frames at `starts` in `block` (the bytes at blockOffset
    // of the file) are whole and checked (see ValueReader::checkValue); they are applied in
    // order.
    void setDecoder(const AdapterRegistry &registry, Zell *engine, std::string boxName);
    // The open box file the values not yet built are read from (-1: none, as after close).
    void setFile(int fd) { fd_ = fd; }
    // With `order` (the same frames' LoadOrder) the frames go in in key order, which gives the
    // same index (frames of one key keep their file order) while the index needs no ordering
    // pass for them; a load into an empty index begins with beginLoad for that.
    void beginLoad() { list_.beginRuns(); }
    void applyLoaded(const uint8_t *block, const uint32_t *starts, size_t count,
        uint64_t blockOffset, const LoadOrder *order = nullptr);
    // Links the keys that loading left unordered.
    void settle() { list_.settle(); }
    // Makes room for about this many keys.
    void reserve(size_t keys) { list_.reserve(keys); }

    // For a compaction: the live frames that are in the file, in file order.
    BulkVector<WrittenFrame> framesInFileOrder();
    // After a compaction that wrote `frames` one after another from the file's start: each
    // frame gets its place in the new file.
    static void placeInOrder(const BulkVector<WrittenFrame> &frames);
    // After a compaction that kept only the live frames: no dead frame is left in the file.
    void resetDeadFrames()
    {
        deadFrames_ = 0;
        deadRanges_.clear();
        deadRangesValid_ = true;
    }

    // Where the file's dead bytes are: every frame that a later frame replaced or a deletion
    // removed, and the deletion frames themselves, as they die (offset, length; in no order).
    // A copy of the file without these ranges holds exactly the live frames, in file order,
    // without a walk over the index. Not kept (valid() false) once a queued batch has been
    // applied before its append, since a rollback may bring a dead frame back to life; the next
    // compaction that works from the index makes it valid again.
    using DeadRange = std::pair<uint64_t, uint32_t>;
    bool deadRangesValid() const { return deadRangesValid_; }
    std::vector<DeadRange> takeDeadRanges() { return std::exchange(deadRanges_, {}); }
    // A compaction that began when `deadAtStart` frames were dead has put a copy in place:
    // every offset in the index (and of the frames that died since) becomes move(offset), and
    // the frames dead at its start are gone from the file. `copyFd` is the copy, open.
    template <class Move> void moveFrames(const Move &move, uint64_t deadAtStart, int copyFd)
    {
        // A few threads for a large index: the caller waits for this step.
        const size_t slotTotal = list_.slotCount();
        const size_t parts = slotTotal >= (size_t(1) << 18)
            ? std::clamp<size_t>(std::thread::hardware_concurrency(), 2, 8)
            : 1;
        std::vector<std::thread> helpers;
        for (size_t p = 1; p < parts; ++p) {
            try {
                helpers.emplace_back(
                    [this, &move, from = slotTotal * p / parts, to = slotTotal * (p + 1) / parts] {
                        list_.moveWritten(from, to, move);
                    });
            } catch (...) {
                list_.moveWritten(slotTotal * p / parts, slotTotal * (p + 1) / parts, move);
            }
        }
        list_.moveWritten(0, slotTotal / parts, move);
        for (std::thread &t : helpers)
            t.join();
        for (DeadRange &d : deadRanges_)
            d.first = static_cast<uint64_t>(move(static_cast<int64_t>(d.first)));
        // What queued batches took out (live when the copy began, so in it) comes back at its
        // new place should they fail.
        for (PendingBatch &t : transactions_) {
            for (auto &[key, frame] : t.taken) {
                if (frame.offset >= 0)
                    frame.offset = move(frame.offset);
            }
        }
        deadFrames_ = deadFrames_ >= deadAtStart ? deadFrames_ - deadAtStart : 0;
        fd_ = copyFd;
    }
    // A compaction that took the dead ranges failed: they are dead still.
    void returnDeadRanges(const std::vector<DeadRange> &ranges)
    {
        deadRanges_.insert(deadRanges_.end(), ranges.begin(), ranges.end());
    }

    // --- identity for reference lists
    std::shared_ptr<StoredEntry> entry(const Key &key);
    void setBox(std::weak_ptr<Box> box) { box_ = std::move(box); }

    // --- change events (delivered synchronously, on the thread that changed the index)
    int subscribe(Listener listener);
    void unsubscribe(int id);
    void closeEvents() { listeners_.clear(); }

private:
    struct PendingBatch
    {
        struct Written
        {
            Key key;
            uint32_t length;
            bool deleted;
        };
        uint32_t id = 0;
        std::vector<Written> frames;
        std::vector<std::pair<Key, IndexedFrame>> taken; // what the batch took out, by key

        IndexedFrame *takenFor(const Key &key);
        bool adds(const Key &key) const;
    };

    void publish(const Key &key, const Value *value);
    void noteDead(const IndexedFrame &frame)
    {
        if (frame.offset >= 0)
            deadRanges_.emplace_back(static_cast<uint64_t>(frame.offset), frame.length);
    }
    // The frame's value, built on first use from its bytes read anew from the file.
    const Value &valueOf(const KeyRef &key, IndexedFrame &frame) const
    {
        if (frame.unbuilt)
            build(key, frame);
        return frame.value;
    }
    void build(const KeyRef &key, IndexedFrame &frame) const;
    // Builds the value of `frame` from `bytes`, the `got` bytes read at its offset, after
    // checking that they are the frame as it was written.
    void buildFrom(const KeyRef &key, IndexedFrame &frame, const uint8_t *bytes, size_t got) const;
    // Keeps the first damage a read finds (see damageFound) and returns the error.
    DamagedBoxError foundDamage(DamagedBoxError error) const;
    // Builds the values of many frames, reading the file in large pieces in file order.
    void buildAll(std::vector<KeySkipList::Node *> &unbuilt) const;
    static void detach(IndexedFrame &frame);
    // Lets go of a value that a write replaced a few writes later (see retired_).
    void retire(Value &&value)
    {
        value.prefetch();
        retired_[retiredNext_] = std::move(value); // lets go of the one retired longest ago
        retiredNext_ = (retiredNext_ + 1) % retired_.size();
    }

    std::weak_ptr<Box> box_;
    mutable KeySkipList list_; // ordered reads link waiting keys
    std::deque<PendingBatch> transactions_;
    uint64_t deadFrames_ = 0;
    uint32_t nextBatch_ = 1; // 0 marks frames loaded from the file
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListener_ = 1;
    std::vector<DeadRange> deadRanges_;
    bool deadRangesValid_ = true;
    // The values last replaced by puts. A replaced value is mostly cold: letting go of it at once
    // waits for its heap part (the reference count, then the allocator's header) to come from
    // memory. Kept here for a few more writes, it has arrived by the time it is let go.
    std::array<Value, 8> retired_;
    size_t retiredNext_ = 0;
    // The box file: the values not yet built are read from it at their frame's offset. A
    // compaction hands in its copy as it moves the offsets.
    int fd_ = -1;
    std::string boxName_;
    mutable std::string damageFound_;
    const AdapterRegistry *registry_ = nullptr;
    Zell *engine_ = nullptr;
};

} // namespace tav::store
