#pragma once

#include "store/bulk_memory.h"
#include "store/value.h"

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tav::store {

class StoredEntry;

// A key without ownership: what the index compares and hashes.
struct KeyRef
{
    bool isText = false;
    uint32_t intKey = 0;
    std::string_view text;

    static KeyRef of(const Key &key)
    {
        if (key.index() == 0)
            return KeyRef {false, std::get<0>(key), {}};
        return KeyRef {true, 0, std::get<1>(key)};
    }
    Key toKey() const { return isText ? Key(std::string(text)) : Key(intKey); }
};

int compareKeyRefs(const KeyRef &a, const KeyRef &b);

struct IndexedFrame;

// A frame's place in the box file, with the frame, for compaction.
struct WrittenFrame
{
    uint64_t offset;
    uint32_t length;
    uint32_t crc; // the frame's checksum as written or checked at open
    IndexedFrame *frame;
};

// What the index keeps of a key's current frame. Where the frame lies in the file and what it
// holds there are kept from the moment it was written or checked at open: a value built later
// from the file is read within these bounds and only from bytes with this checksum.
struct IndexedFrame
{
    Value value; // for a frame loaded from the file, built on first read (KeyIndex::valueOf)
    int64_t offset = -1; // -1 while not yet written
    uint32_t length = 0;
    uint32_t crc = 0; // the frame's checksum as written or checked at open
    uint32_t batch = 0; // the write that made it; 0 for frames loaded from the file
    uint16_t valueStart = 0; // where the value begins, from the frame's first byte
    bool unbuilt = false; // loaded, value not built yet: the bytes at `offset` hold it
    std::shared_ptr<StoredEntry> entry; // identity for reference lists, made on demand
};

// Where the value of a frame with this key begins: after the length, the key kind and the key.
inline uint16_t valueStartFor(const KeyRef &key)
{
    return static_cast<uint16_t>(4 + 1 + (key.isText ? 1 + key.text.size() : 4));
}

// The ordered key index of one box: a skip list in key order (compareKeys) for iteration, plus
// a hash table from key to node for point lookups, so that reading or replacing a key costs one
// probe instead of a walk down the list. Node heights come from fair coin tosses; a new node
// raises the list by at most one level.
//
// Linking is lazy: a new key past the current last key (sequential keys, a file written in key
// order) is linked at the tail at once; any other new key waits unlinked until the next ordered
// read (first()), which links a few waiting keys one by one, or sorts many of them once and
// merges them in a single pass. Random inserts thus cost a hash insert, and ordering them costs
// one sort, not a search with a cache miss per level each.
//
// Single-threaded. Node pointers stay valid until their key is removed.
class KeySkipList
{
public:
    // 24 levels keep searches logarithmic up to about 16 million keys.
    static constexpr int maxHeight = 24;

    struct Node;

    KeySkipList();
    ~KeySkipList();
    KeySkipList(const KeySkipList &) = delete;
    KeySkipList &operator=(const KeySkipList &) = delete;

    Node *find(const KeyRef &key) const;
    // Inserts or replaces; returns the replaced frame.
    std::optional<IndexedFrame> insert(const KeyRef &key, IndexedFrame frame)
    {
        return insert(key, std::move(frame), hashOf(key));
    }
    std::optional<IndexedFrame> insert(const KeyRef &key, IndexedFrame frame, uint64_t hash);
    // Returns the removed frame.
    std::optional<IndexedFrame> remove(const KeyRef &key) { return remove(key, hashOf(key)); }
    std::optional<IndexedFrame> remove(const KeyRef &key, uint64_t hash);

    // For loading many keys: hash a few ahead and prefetch their slots, so that the cache
    // misses of a batch overlap instead of coming one after another.
    static uint64_t hashOf(const KeyRef &key);
    void prefetch(uint64_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }
    // Starts fetching the node of the key with this hash, if it is there, for writing: a while
    // after prefetch(hash), when the slot has arrived (else this waits for it).
    void prefetchNode(uint64_t hash) const
    {
        size_t i = hash & mask_;
        for (int probe = 0; probe < 4; ++probe, i = (i + 1) & mask_) {
            const Slot &s = slots_[i];
            if (!s.node)
                return;
            if (s.hash == hash) {
                // Its fixed part and what follows it: a text key and the first links.
                __builtin_prefetch(s.node, 1);
                __builtin_prefetch(reinterpret_cast<const char *>(s.node) + 64, 1);
                return;
            }
        }
    }

    size_t length() const { return count_; }
    int height() const { return height_; }

    // The first node in key order; links waiting keys first.
    Node *first();
    static Node *next(const Node *node);
    static KeyRef keyOf(const Node *node);
    static IndexedFrame &frameOf(Node *node);
    static const IndexedFrame &frameOf(const Node *node);

    // Links every waiting key.
    void settle();

    // Loading a whole file into an empty list, a block of frames at a time: the opening thread
    // puts each block's keys in in key order (insertInRun), so that the new nodes of a block form
    // a run in key order, and the list is made at the end by merging the blocks' runs once
    // (settle), each node linked once, instead of ranking, sorting and relinking every key.
    // A run ends with the length of the prefix that its text keys share, and that prefix.
    // Outside a load (beginRuns on a list that is not empty) insertInRun is insert.
    void beginRuns();
    std::optional<IndexedFrame> insertInRun(const KeyRef &key, IndexedFrame frame, uint64_t hash);
    void endRun(size_t common, std::string_view prefix, bool hasText);
    // A key's place in key order by the seven bytes after the `common` bytes that all compared
    // text keys share (integers by their value, below every text): keys with different ranks
    // compare as their ranks do; equal ranks say nothing.
    static uint64_t rankOf(const KeyRef &key, size_t common);
    // Every written frame (offset >= 0) with its offset and length, in no particular order: a
    // walk over the hash table, without pointer chasing.
    void collectWritten(BulkVector<WrittenFrame> &out);
    // Gives every written frame whose hash slot lies in [from, to) the offset that `move` maps
    // its offset to (a walk over the hash table, like collectWritten). Disjoint ranges may be
    // moved on threads of their own while nothing else touches the list.
    template <class Move> void moveWritten(size_t from, size_t to, const Move &move)
    {
        for (size_t i = from; i < to; ++i) {
            if (i + 16 < to && slots_[i + 16].node)
                __builtin_prefetch(slots_[i + 16].node, 1);
            if (Node *node = slots_[i].node) {
                IndexedFrame &f = frameOf(node);
                if (f.offset >= 0)
                    f.offset = move(f.offset);
            }
        }
    }
    size_t slotCount() const { return slots_.size(); }
    // Makes room for this many keys in the hash table at once.
    void reserve(size_t keys);
    // How many keys wait to be linked (for tests).
    size_t waiting() const { return pending_.size(); }

    void clear();

private:
    Node *newNode(const KeyRef &key, int height, IndexedFrame frame);
    void freeNode(Node *node);
    int randomHeight();
    void linkAfter(Node **update, Node *node);
    void linkAtTail(Node *node);
    void linkBySearch(Node *node);
    void relinkMerged(size_t commonPrefix);
    // Links every node of `order` (all of the list's keys, in key order) anew.
    void linkInOrder(const BulkVector<Node *> &order);
    // A stretch of the list in key order, linked apart from the others (on a thread of its
    // own), then joined to them.
    struct Stretch
    {
        Node *first[maxHeight] = {};
        Node *last[maxHeight] = {};
        size_t count = 0;
        void append(Node *node);
    };
    // Makes the stretches, in key order, the whole list.
    void joinStretches(const std::vector<Stretch> &stretches);
    void finishRuns();

    // hash table (linear probing, backward-shift deletion)
    struct Slot
    {
        uint64_t hash;
        Node *node;
    };
    size_t slotOf(const KeyRef &key, uint64_t hash) const;
    void hashInsert(uint64_t hash, Node *node);
    void hashErase(size_t slot);
    void rehash(size_t capacity);
    // Starts making the next, twice as large table on a helper thread, its pages faulted in
    // there, so that growing the table costs the inserts only the move of the entries.
    void prepareGrowth();

    // Nodes come from large chunks, a free list per size (in steps of 8 bytes) taking back
    // what removals give up: no allocator call and no allocator header per key, and dropping
    // the whole list frees a few chunks instead of every node.
    class NodeArena
    {
    public:
        NodeArena() = default;
        ~NodeArena() { clear(); }
        NodeArena(const NodeArena &) = delete;
        NodeArena &operator=(const NodeArena &) = delete;
        void *allocate(size_t bytes);
        void release(void *block, size_t bytes);
        void clear();
        // Takes chunks for about this many bytes of nodes at once and has a thread fault their
        // pages in meanwhile, so that the caller does not wait for fresh pages node by node.
        void prepare(size_t bytes);

    private:
        static constexpr size_t chunkBytes = size_t(1) << 20;
        static constexpr size_t hugeChunkBytes = size_t(2) << 20;
        static constexpr size_t hugeAfter = 8; // chunks of the small size first
        static constexpr size_t maxClass = 128; // up to 1 KiB; larger nodes (none) take malloc
        void takeChunk();
        void finishPrepare();
        // Huge chunks prepared ahead of the nodes that fill them, two at a time.
        static constexpr size_t chunksAhead = 2;
        std::vector<void *> chunks_;
        std::vector<void *> prepared_; // taken, not yet used (used from the back)
        std::thread faulting_;
        char *next_ = nullptr;
        size_t left_ = 0;
        void *free_[maxClass] = {};
    };

    NodeArena arena_;
    Node *head_;
    Node *last_[maxHeight]; // last node on each level (head_ when the level is empty)
    int height_ = 1;
    size_t count_ = 0; // keys, linked or waiting
    size_t linked_ = 0; // keys linked into the list
    BulkVector<Node *> pending_; // waiting to be linked; removed ones are freed at settle()
    // A load's runs (see beginRuns): their new nodes one after another.
    struct Run
    {
        size_t from, to; // in runNodes_
        size_t common;
        std::string prefix;
        bool hasText;
    };
    bool inRuns_ = false;
    BulkVector<Node *> runNodes_;
    std::vector<Run> runs_;
    // Length of the prefix shared by all waiting text keys, and one of them (for comparing).
    size_t pendingCommon_ = SIZE_MAX;
    const Node *pendingSample_ = nullptr;
    // The table's storage; large tables ask for huge pages, since every probe lands on a
    // random page and would otherwise cost a TLB miss on top of the cache miss.
    class SlotArray
    {
    public:
        SlotArray() = default;
        // With `faultIn`, a large table's pages are faulted in before it is handed out.
        explicit SlotArray(size_t size, bool faultIn = false);
        ~SlotArray();
        SlotArray(SlotArray &&other) noexcept;
        SlotArray &operator=(SlotArray &&other) noexcept;
        Slot &operator[](size_t i) { return data_[i]; }
        const Slot &operator[](size_t i) const { return data_[i]; }
        size_t size() const { return size_; }
        Slot *begin() { return data_; }
        Slot *end() { return data_ + size_; }
        const Slot *begin() const { return data_; }
        const Slot *end() const { return data_ + size_; }
        // Has a few threads fault the pages in while the table is used: a large table taken
        // at once (reserve) is not faulted in by the inserts a huge page at a time.
        void faultInBehind();

    private:
        void release();
        void finishFaulting();
        std::vector<std::thread> faulting_;
        Slot *data_ = nullptr;
        size_t size_ = 0;
        void *mapping_ = nullptr;
        size_t mappingBytes_ = 0;
    };
    SlotArray slots_;
    std::future<SlotArray> nextSlots_; // the table that the next growth takes, when prepared
    size_t mask_ = 0;
    std::mt19937_64 random_;
    uint64_t coinBits_ = 0;
    int coinsLeft_ = 0;
};

} // namespace tav::store
