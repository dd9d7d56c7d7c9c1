#include "store/key_skip_list.h"

#include "store/zell_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace tav::store {

// Layout in one allocation: the node, the text key's bytes (padded to 8), the forward links.
struct KeySkipList::Node
{
    IndexedFrame frame;
    uint32_t intKey = 0;
    uint16_t textLength = 0;
    uint8_t height = 0;
    // Flags in one byte, so that a node takes 64 bytes before its key and links.
    uint8_t isText : 1 = 0;
    uint8_t linked : 1 = 0;
    uint8_t removed : 1 = 0; // taken out while waiting to be linked; freed at settle()

    char *textBytes() { return reinterpret_cast<char *>(this + 1); }
    const char *textBytes() const { return reinterpret_cast<const char *>(this + 1); }
    static size_t paddedText(size_t n) { return (n + 7) & ~size_t(7); }
    Node **links()
    {
        return reinterpret_cast<Node **>(
            reinterpret_cast<char *>(this + 1) + paddedText(textLength));
    }
    Node *const *links() const
    {
        return reinterpret_cast<Node *const *>(
            reinterpret_cast<const char *>(this + 1) + paddedText(textLength));
    }
    KeyRef key() const
    {
        if (isText)
            return KeyRef {true, 0, std::string_view(textBytes(), textLength)};
        return KeyRef {false, intKey, {}};
    }
};

static_assert(sizeof(KeySkipList::Node) <= 64, "a node's fixed part fills one cache line");

namespace {

// The size of one forward link (a Node pointer).
constexpr size_t linkSize = sizeof(void *);

uint64_t mix64(uint64_t x)
{
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    x ^= x >> 31;
    return x;
}

// Node key < searched key.
inline bool nodeLess(const KeySkipList::Node *n, const KeyRef &key);

} // namespace

int compareKeyRefs(const KeyRef &a, const KeyRef &b)
{
    if (a.isText != b.isText)
        return a.isText ? 1 : -1;
    if (!a.isText)
        return a.intKey < b.intKey ? -1 : a.intKey > b.intKey ? 1 : 0;
    return compareUtf16(a.text, b.text);
}

namespace {
inline bool nodeLess(const KeySkipList::Node *n, const KeyRef &key)
{
    if (!n->isText) {
        if (key.isText)
            return true;
        return n->intKey < key.intKey;
    }
    if (!key.isText)
        return false;
    return compareUtf16(std::string_view(n->textBytes(), n->textLength), key.text) < 0;
}
} // namespace

KeySkipList::KeySkipList()
    : random_(std::random_device {}())
{
    void *mem = ::operator new(sizeof(Node) + maxHeight * linkSize);
    head_ = new (mem) Node();
    head_->height = maxHeight;
    for (int i = 0; i < maxHeight; ++i) {
        head_->links()[i] = nullptr;
        last_[i] = head_;
    }
    rehash(16);
}

KeySkipList::~KeySkipList()
{
    clear();
    head_->~Node();
    ::operator delete(head_);
}

void KeySkipList::clear()
{
    Node *n = head_->links()[0];
    while (n) {
        Node *nx = n->links()[0];
        freeNode(n);
        n = nx;
    }
    for (Node *p : pending_)
        freeNode(p);
    pending_.clear();
    for (Node *node : runNodes_)
        freeNode(node);
    runNodes_.clear();
    runs_.clear();
    inRuns_ = false;
    arena_.clear();
    for (int i = 0; i < maxHeight; ++i) {
        head_->links()[i] = nullptr;
        last_[i] = head_;
    }
    height_ = 1;
    count_ = 0;
    linked_ = 0;
    pendingCommon_ = SIZE_MAX;
    pendingSample_ = nullptr;
    slots_ = SlotArray();
    rehash(16);
}

void *KeySkipList::NodeArena::allocate(size_t bytes)
{
    bytes = (bytes + 7) & ~size_t(7);
    const size_t cls = bytes / 8;
    if (cls >= maxClass)
        return ::operator new(bytes);
    if (void *block = free_[cls]) {
        std::memcpy(&free_[cls], block, sizeof(void *));
        return block;
    }
    if (left_ < bytes)
        takeChunk();
    void *block = next_;
    next_ += bytes;
    left_ -= bytes;
    return block;
}

void KeySkipList::NodeArena::takeChunk()
{
    chunks_.reserve(chunks_.size() + 1);
    if (!prepared_.empty()) {
        next_ = static_cast<char *>(prepared_.back());
        prepared_.pop_back();
        chunks_.push_back(next_);
        left_ = hugeChunkBytes;
        if (prepared_.empty())
            prepare(chunksAhead * hugeChunkBytes);
        return;
    }
    // A large index takes huge pages: a million keys fill about a hundred megabytes of nodes,
    // and a fault per 4 KiB page costs more than writing the nodes. Small ones (most boxes) keep
    // to 1 MiB chunks.
    const bool huge = chunks_.size() >= hugeAfter;
    const size_t size = huge ? hugeChunkBytes : chunkBytes;
    next_ = static_cast<char *>(std::aligned_alloc(huge ? hugeChunkBytes : 64, size));
    if (!next_)
        throw std::bad_alloc();
    if (huge)
        ::madvise(next_, size, MADV_HUGEPAGE);
    chunks_.push_back(next_);
    left_ = size;
    // A growing index gets its next chunks faulted in on a thread while it fills this one, so
    // that no insert waits for fresh pages.
    if (huge)
        prepare(chunksAhead * hugeChunkBytes);
}

void KeySkipList::NodeArena::prepare(size_t bytes)
{
    finishPrepare();
    std::vector<void *> taken;
    for (size_t have = 0; have < bytes; have += hugeChunkBytes) {
        void *chunk = std::aligned_alloc(hugeChunkBytes, hugeChunkBytes);
        if (!chunk)
            break; // the nodes take their chunks one by one later
        ::madvise(chunk, hugeChunkBytes, MADV_HUGEPAGE);
        taken.push_back(chunk);
    }
    // Used from the back: the first one to be used is faulted in first.
    prepared_.insert(prepared_.begin(), taken.rbegin(), taken.rend());
    try {
        faulting_ = std::thread([taken = std::move(taken)] {
            // Populating leaves the bytes as they are, so the nodes that the caller writes into
            // a chunk meanwhile are safe.
            for (void *chunk : taken)
                bulk::populate(chunk, hugeChunkBytes);
        });
    } catch (...) {
        // Without the thread the pages are faulted in as the nodes arrive.
    }
}

void KeySkipList::NodeArena::finishPrepare()
{
    if (faulting_.joinable())
        faulting_.join();
}

void KeySkipList::NodeArena::release(void *block, size_t bytes)
{
    bytes = (bytes + 7) & ~size_t(7);
    const size_t cls = bytes / 8;
    if (cls >= maxClass) {
        ::operator delete(block);
        return;
    }
    std::memcpy(block, &free_[cls], sizeof(void *));
    free_[cls] = block;
}

void KeySkipList::NodeArena::clear()
{
    finishPrepare();
    for (void *chunk : chunks_)
        std::free(chunk);
    chunks_.clear();
    for (void *chunk : prepared_)
        std::free(chunk);
    prepared_.clear();
    next_ = nullptr;
    left_ = 0;
    std::fill(std::begin(free_), std::end(free_), nullptr);
}

namespace {

// Threads for a pass over n nodes: one below a hundred thousand or so.
size_t partsFor(size_t n)
{
    return n >= (size_t(1) << 17) ? std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8)
                                  : 1;
}

// Runs work(from, to) over [0, n) in `parts` parts, each on a thread of its own (on the calling
// thread should a thread not start).
template <class Work> void inParts(size_t n, size_t parts, const Work &work)
{
    std::vector<std::thread> helpers;
    for (size_t p = 1; p < parts; ++p) {
        try {
            helpers.emplace_back(
                [&work, from = n * p / parts, to = n * (p + 1) / parts] { work(from, to); });
        } catch (...) {
            work(n * p / parts, n * (p + 1) / parts);
        }
    }
    work(0, n / parts);
    for (std::thread &t : helpers)
        t.join();
}

size_t nodeBytes(size_t nodeSize, size_t paddedText, int height)
{
    return nodeSize + paddedText + size_t(height) * linkSize;
}

} // namespace

KeySkipList::Node *KeySkipList::newNode(const KeyRef &key, int height, IndexedFrame frame)
{
    const size_t textLength = key.isText ? key.text.size() : 0;
    void *mem = arena_.allocate(nodeBytes(sizeof(Node), Node::paddedText(textLength), height));
    Node *n = new (mem) Node();
    n->frame = std::move(frame);
    n->isText = key.isText;
    n->intKey = key.intKey;
    n->textLength = static_cast<uint16_t>(textLength);
    n->height = static_cast<uint8_t>(height);
    if (textLength)
        std::memcpy(n->textBytes(), key.text.data(), textLength);
    Node **links = n->links();
    for (int i = 0; i < height; ++i)
        links[i] = nullptr;
    return n;
}

void KeySkipList::freeNode(Node *node)
{
    const size_t bytes = nodeBytes(sizeof(Node), Node::paddedText(node->textLength), node->height);
    node->~Node();
    arena_.release(node, bytes);
}

int KeySkipList::randomHeight()
{
    int h = 1;
    while (h < maxHeight) {
        if (coinsLeft_ == 0) {
            coinBits_ = random_();
            coinsLeft_ = 64;
        }
        const bool heads = coinBits_ & 1;
        coinBits_ >>= 1;
        --coinsLeft_;
        if (!heads)
            break;
        ++h;
    }
    return h;
}

// ---- hash table ----

KeySkipList::SlotArray::SlotArray(size_t size, bool faultIn)
    : size_(size)
{
    const size_t bytes = size * sizeof(Slot);
    constexpr size_t hugePage = size_t(2) << 20;
    if (bytes >= hugePage) {
        // Over-map by one huge page so that the table can start on a huge-page boundary.
        mappingBytes_ = bytes + hugePage;
        mapping_ = ::mmap(
            nullptr, mappingBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping_ == MAP_FAILED) {
            mapping_ = nullptr;
            throw std::bad_alloc();
        }
        auto start = (reinterpret_cast<uintptr_t>(mapping_) + hugePage - 1) & ~(hugePage - 1);
        data_ = reinterpret_cast<Slot *>(start);
        ::madvise(data_, bytes, MADV_HUGEPAGE);
        if (faultIn)
            bulk::populate(data_, bytes);
        return; // anonymous mappings start zeroed
    }
    data_ = static_cast<Slot *>(std::calloc(size, sizeof(Slot)));
    if (!data_)
        throw std::bad_alloc();
}

KeySkipList::SlotArray::~SlotArray()
{
    release();
}

KeySkipList::SlotArray::SlotArray(SlotArray &&other) noexcept
    : faulting_(std::move(other.faulting_))
    , data_(other.data_)
    , size_(other.size_)
    , mapping_(other.mapping_)
    , mappingBytes_(other.mappingBytes_)
{
    other.data_ = nullptr;
    other.size_ = 0;
    other.mapping_ = nullptr;
    other.mappingBytes_ = 0;
}

KeySkipList::SlotArray &KeySkipList::SlotArray::operator=(SlotArray &&other) noexcept
{
    if (this != &other) {
        release();
        faulting_ = std::move(other.faulting_);
        data_ = other.data_;
        size_ = other.size_;
        mapping_ = other.mapping_;
        mappingBytes_ = other.mappingBytes_;
        other.data_ = nullptr;
        other.size_ = 0;
        other.mapping_ = nullptr;
        other.mappingBytes_ = 0;
    }
    return *this;
}

void KeySkipList::SlotArray::faultInBehind()
{
    finishFaulting();
    if (!mapping_)
        return;
    // Pieces of at least 8 MiB, on up to four threads.
    const size_t bytes = size_ * sizeof(Slot);
    const size_t parts = std::clamp<size_t>(bytes >> 23, 1, 4);
    auto *start = reinterpret_cast<char *>(data_);
    for (size_t p = 0; p < parts; ++p) {
        const size_t from = (bytes * p / parts) & ~size_t(4095);
        const size_t to = p + 1 == parts ? bytes : (bytes * (p + 1) / parts) & ~size_t(4095);
        try {
            faulting_.emplace_back([start, from, to] { bulk::populate(start + from, to - from); });
        } catch (...) {
            return; // the inserts fault in the rest
        }
    }
}

void KeySkipList::SlotArray::finishFaulting()
{
    for (std::thread &t : faulting_)
        t.join();
    faulting_.clear();
}

void KeySkipList::SlotArray::release()
{
    finishFaulting();
    if (mapping_)
        ::munmap(mapping_, mappingBytes_);
    else
        std::free(data_);
    data_ = nullptr;
    mapping_ = nullptr;
    size_ = 0;
}

uint64_t KeySkipList::hashOf(const KeyRef &key)
{
    if (!key.isText)
        return mix64(key.intKey);
    return mix64(std::hash<std::string_view> {}(key.text) ^ 0x5bd1e9955bd1e995ull);
}

void KeySkipList::rehash(size_t capacity)
{
    SlotArray old = std::move(slots_);
    if (nextSlots_.valid()) {
        try {
            SlotArray prepared = nextSlots_.get();
            if (prepared.size() == capacity)
                slots_ = std::move(prepared);
        } catch (const std::bad_alloc &) {
            // Made below.
        }
    }
    if (slots_.size() != capacity)
        slots_ = SlotArray(capacity);
    mask_ = capacity - 1;
    for (const Slot &s : old) {
        if (s.node) {
            size_t i = s.hash & mask_;
            while (slots_[i].node)
                i = (i + 1) & mask_;
            slots_[i] = s;
        }
    }
}

size_t KeySkipList::slotOf(const KeyRef &key, uint64_t hash) const
{
    size_t i = hash & mask_;
    while (true) {
        const Slot &s = slots_[i];
        if (!s.node)
            return i;
        if (s.hash == hash) {
            const Node *n = s.node;
            if (n->isText == key.isText) {
                if (key.isText ? (n->textLength == key.text.size()
                        && std::memcmp(n->textBytes(), key.text.data(), key.text.size()) == 0)
                               : n->intKey == key.intKey)
                    return i;
            }
        }
        i = (i + 1) & mask_;
    }
}

void KeySkipList::prepareGrowth()
{
    try {
        nextSlots_ = std::async(
            std::launch::async, [size = slots_.size() * 2] { return SlotArray(size, true); });
    } catch (const std::system_error &) {
        // No thread to spare: the growth makes its table itself.
    }
}

void KeySkipList::hashInsert(uint64_t hash, Node *node)
{
    // The table grows at 70 % full; from half full on, a large one has its successor made
    // ahead on a helper thread.
    const size_t size = slots_.size();
    if ((count_ + 1) * 10 > size * 7)
        rehash(size * 2);
    else if ((count_ + 1) * 2 > size && !nextSlots_.valid()
        && size * 2 * sizeof(Slot) >= (size_t(2) << 20))
        prepareGrowth();
    size_t i = hash & mask_;
    while (slots_[i].node)
        i = (i + 1) & mask_;
    slots_[i] = Slot {hash, node};
}

void KeySkipList::hashErase(size_t slot)
{
    // Backward-shift deletion keeps every probe sequence unbroken without tombstones.
    size_t hole = slot;
    size_t i = (slot + 1) & mask_;
    while (slots_[i].node) {
        const size_t home = slots_[i].hash & mask_;
        // Move the entry into the hole when the hole lies on its probe path (home..i).
        if (((i - home) & mask_) >= ((i - hole) & mask_)) {
            slots_[hole] = slots_[i];
            hole = i;
        }
        i = (i + 1) & mask_;
    }
    slots_[hole] = Slot {0, nullptr};
}

// ---- list ----

KeySkipList::Node *KeySkipList::find(const KeyRef &key) const
{
    return slots_[slotOf(key, hashOf(key))].node;
}

KeySkipList::Node *KeySkipList::first()
{
    settle();
    return head_->links()[0];
}

KeySkipList::Node *KeySkipList::next(const Node *node)
{
    return node->links()[0];
}

KeyRef KeySkipList::keyOf(const Node *node)
{
    return node->key();
}

IndexedFrame &KeySkipList::frameOf(Node *node)
{
    return node->frame;
}

const IndexedFrame &KeySkipList::frameOf(const Node *node)
{
    return node->frame;
}

void KeySkipList::linkAfter(Node **update, Node *node)
{
    Node **links = node->links();
    for (int l = 0; l < node->height; ++l) {
        Node **prev = update[l]->links();
        links[l] = prev[l];
        prev[l] = node;
        if (last_[l] == update[l])
            last_[l] = node;
    }
    node->linked = true;
    ++linked_;
}

void KeySkipList::linkAtTail(Node *node)
{
    if (node->height > height_) {
        node->height = static_cast<uint8_t>(height_ + 1); // one level more at most
        height_ = node->height;
    }
    Node **links = node->links();
    for (int l = 0; l < node->height; ++l) {
        last_[l]->links()[l] = node;
        links[l] = nullptr;
        last_[l] = node;
    }
    node->linked = true;
    ++linked_;
}

void KeySkipList::linkBySearch(Node *node)
{
    const KeyRef key = node->key();
    Node *update[maxHeight];
    Node *x = head_;
    for (int l = height_ - 1; l >= 0; --l) {
        for (Node *nx = x->links()[l]; nx && nodeLess(nx, key); nx = x->links()[l])
            x = nx;
        update[l] = x;
    }
    if (node->height > height_) {
        node->height = static_cast<uint8_t>(height_ + 1);
        update[height_] = head_;
        height_ = node->height;
    }
    linkAfter(update, node);
}

std::optional<IndexedFrame> KeySkipList::insert(const KeyRef &key, IndexedFrame frame, uint64_t h)
{
    const size_t slot = slotOf(key, h);
    if (Node *n = slots_[slot].node) {
        std::optional<IndexedFrame> old(std::move(n->frame));
        n->frame = std::move(frame);
        return old;
    }
    Node *n = newNode(key, randomHeight(), std::move(frame));
    hashInsert(h, n);
    ++count_;
    if (!inRuns_ && (linked_ == 0 || nodeLess(last_[0], key))) {
        linkAtTail(n); // past the last linked key: no search needed
        return std::nullopt;
    }
    pending_.push_back(n);
    if (n->isText) {
        if (!pendingSample_) {
            pendingSample_ = n;
            pendingCommon_ = n->textLength;
        } else {
            const char *a = pendingSample_->textBytes();
            const size_t m = std::min<size_t>(pendingCommon_, n->textLength);
            size_t i = 0;
            while (i < m && a[i] == n->textBytes()[i])
                ++i;
            pendingCommon_ = i;
        }
    }
    return std::nullopt;
}

std::optional<IndexedFrame> KeySkipList::remove(const KeyRef &key, uint64_t hash)
{
    const size_t slot = slotOf(key, hash);
    Node *node = slots_[slot].node;
    if (!node)
        return std::nullopt;
    hashErase(slot);
    --count_;
    std::optional<IndexedFrame> old(std::move(node->frame));
    if (!node->linked) {
        node->removed = true; // still listed among the waiting ones
        return old;
    }

    Node *update[maxHeight];
    std::fill_n(update, maxHeight, head_);
    Node *x = head_;
    for (int l = height_ - 1; l >= 0; --l) {
        for (Node *nx = x->links()[l]; nx && nx != node && nodeLess(nx, key); nx = x->links()[l])
            x = nx;
        update[l] = x;
    }
    Node **links = node->links();
    for (int l = 0; l < node->height; ++l) {
        update[l]->links()[l] = links[l];
        if (last_[l] == node)
            last_[l] = update[l];
    }
    // Lower the list by (at most) one level when the removal emptied its top level.
    if (node->height == height_ && height_ > 1 && head_->links()[height_ - 1] == nullptr)
        --height_;
    --linked_;
    freeNode(node);
    return old;
}

void KeySkipList::collectWritten(BulkVector<WrittenFrame> &out)
{
    // Each node is a cache miss: a large table is walked in a few stretches on threads.
    const size_t n = slots_.size();
    const size_t parts = partsFor(count_);
    std::vector<BulkVector<WrittenFrame>> found(parts);
    inParts(n, parts, [&](size_t from, size_t to) {
        size_t part = 0;
        while (n * part / parts != from)
            ++part;
        BulkVector<WrittenFrame> &into = found[part];
        into.reserve(count_ / parts + count_ / 16 + 16);
        for (size_t i = from; i < to; ++i) {
            if (i + 16 < to && slots_[i + 16].node)
                __builtin_prefetch(slots_[i + 16].node);
            if (Node *node = slots_[i].node) {
                IndexedFrame &f = node->frame;
                if (f.offset >= 0) {
                    into.push_back(
                        WrittenFrame {static_cast<uint64_t>(f.offset), f.length, f.crc, &f});
                }
            }
        }
    });
    size_t total = out.size();
    for (const auto &part : found)
        total += part.size();
    out.reserve(total);
    for (const auto &part : found)
        out.insert(out.end(), part.begin(), part.end());
}

void KeySkipList::reserve(size_t keys)
{
    // Nodes for that many keys, at the least a node can take (short keys, two levels on average).
    if (keys > length() && keys - length() >= (size_t(1) << 16)) {
        arena_.prepare((keys - length()) * (sizeof(Node) + 8 + 2 * linkSize));
        // Room for them all to wait for linking, taken at once rather than grown step by step.
        if (inRuns_)
            runNodes_.reserve(runNodes_.size() + keys - length());
        else
            pending_.reserve(pending_.size() + keys - length());
    }
    size_t capacity = slots_.size();
    while (keys * 10 > capacity * 7)
        capacity *= 2;
    if (capacity != slots_.size()) {
        rehash(capacity);
        if (capacity * sizeof(Slot) >= (size_t(8) << 20))
            slots_.faultInBehind();
    }
}

void KeySkipList::settle()
{
    if (inRuns_)
        finishRuns();
    if (pending_.empty())
        return;
    const size_t common = pendingSample_ ? pendingCommon_ : 0;
    pendingSample_ = nullptr;
    pendingCommon_ = SIZE_MAX;
    std::erase_if(pending_, [this](Node *n) {
        if (!n->removed)
            return false;
        freeNode(n);
        return true;
    });
    // A few keys are linked one by one; many are sorted and merged in one pass.
    if (pending_.size() <= 32 + linked_ / 64) {
        for (Node *n : pending_)
            linkBySearch(n);
        pending_.clear();
        return;
    }
    relinkMerged(common);
}

void KeySkipList::relinkMerged(size_t common)
{
    // Rank every waiting key by the seven bytes after the prefix they all share (texts often
    // share a long one: zero-padded numbers, "prefix:id"); whole keys are compared only where
    // ranks tie.
    struct Item
    {
        uint64_t rank;
        Node *node;
    };
    const size_t n = pending_.size();
    BulkVector<Item> items(n);
    // Every node is a cache miss: a long list is ranked in a few stretches on threads.
    const auto rankOf
        = [common](const Node *node) { return KeySkipList::rankOf(node->key(), common); };
    const auto rankAll = [this, &items, &rankOf](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            if (i + 32 < to)
                __builtin_prefetch(pending_[i + 32]);
            Node *node = pending_[i];
            items[i] = Item {rankOf(node), node};
        }
    };
    inParts(n, partsFor(n), rankAll);
    pending_.clear();

    // LSD radix sort on the ranks, then whole-key order inside runs of equal rank.
    BulkVector<Item> scratch(n);
    std::vector<size_t> count(65537);
    for (int shift = 0; shift < 64; shift += 16) {
        std::fill(count.begin(), count.end(), 0);
        for (const Item &it : items)
            ++count[((it.rank >> shift) & 0xFFFF) + 1];
        if (count[(items[0].rank >> shift & 0xFFFF) + 1] == n)
            continue; // this digit is the same everywhere
        for (size_t i = 1; i < 65537; ++i)
            count[i] += count[i - 1];
        for (const Item &it : items)
            scratch[count[(it.rank >> shift) & 0xFFFF]++] = it;
        items.swap(scratch);
    }
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && items[j].rank == items[i].rank)
            ++j;
        if (j - i > 1)
            std::sort(items.begin() + ptrdiff_t(i), items.begin() + ptrdiff_t(j),
                [](const Item &a, const Item &b) {
                    return compareKeyRefs(a.node->key(), b.node->key()) < 0;
                });
        i = j;
    }

    // Merge the linked keys and the sorted waiting ones into one run in key order, then link
    // the whole run anew.
    BulkVector<Node *> order;
    order.reserve(linked_ + n);
    Node *a = head_->links()[0];
    size_t b = 0;
    // A linked key whose text starts with the prefix that the waiting ones share (or an integer)
    // is ranked like them: ranks that differ decide without a look at the waiting key's node.
    const Node *sample = n > 0 && items[n - 1].node->isText ? items[n - 1].node : nullptr;
    const auto rankable = [&](const Node *x) {
        return !x->isText
            || (x->textLength >= common
                && (common == 0 || std::memcmp(x->textBytes(), sample->textBytes(), common) == 0));
    };
    bool aRanked = a && rankable(a);
    uint64_t aRank = aRanked ? rankOf(a) : 0;
    while (a && b < n) {
        bool aFirst;
        if (aRanked && aRank != items[b].rank) {
            aFirst = aRank < items[b].rank;
        } else {
            if (b + 32 < n)
                __builtin_prefetch(items[b + 32].node);
            aFirst = nodeLess(a, items[b].node->key());
        }
        if (aFirst) {
            order.push_back(a);
            a = a->links()[0];
            aRanked = a && rankable(a);
            aRank = aRanked ? rankOf(a) : 0;
        } else {
            order.push_back(items[b++].node);
        }
    }
    for (; a; a = a->links()[0])
        order.push_back(a);
    for (; b < n; ++b)
        order.push_back(items[b].node);
    BulkVector<Item>().swap(items);
    BulkVector<Item>().swap(scratch);
    linkInOrder(order);
}

uint64_t KeySkipList::rankOf(const KeyRef &key, size_t common)
{
    if (!key.isText)
        return uint64_t(key.intKey); // below every text: those have the top bit set
    uint64_t rank = 0;
    const auto *text = reinterpret_cast<const unsigned char *>(key.text.data());
    for (size_t k = 0; k < 7; ++k) {
        const size_t at = common + k;
        unsigned c = at < key.text.size() ? text[at] : 0;
        c = c == 0xEE ? 0xF8 : c == 0xEF ? 0xF9 : c; // UTF-16 order, see compareUtf16
        rank = (rank << 8) | c;
    }
    return rank | uint64_t(1) << 63;
}

void KeySkipList::Stretch::append(Node *node)
{
    Node **links = node->links();
    for (int l = 0; l < node->height; ++l) {
        links[l] = nullptr;
        if (last[l])
            last[l]->links()[l] = node;
        else
            first[l] = node;
        last[l] = node;
    }
    node->linked = true;
    ++count;
}

void KeySkipList::joinStretches(const std::vector<Stretch> &stretches)
{
    height_ = 1;
    size_t n = 0;
    for (const Stretch &s : stretches)
        n += s.count;
    for (int l = 0; l < maxHeight; ++l) {
        Node *prev = head_;
        for (const Stretch &s : stretches) {
            if (!s.first[l])
                continue;
            prev->links()[l] = s.first[l];
            prev = s.last[l];
        }
        if (prev == head_)
            head_->links()[l] = nullptr;
        last_[l] = prev;
        if (prev != head_)
            height_ = l + 1;
    }
    linked_ = n;
}

void KeySkipList::linkInOrder(const BulkVector<Node *> &order)
{
    // Each node links to the next one of at least its height: every level of a stretch of the
    // run can be linked apart from the others, so a long run is cut into a few stretches linked
    // on threads of their own (each node is a cache miss, and they add up for a million keys),
    // and the stretches are joined at their ends.
    const size_t n = order.size();
    const size_t parts = partsFor(n);
    std::vector<Stretch> stretches(parts);
    inParts(parts, parts, [&](size_t from, size_t to) {
        for (size_t p = from; p < to; ++p) {
            const size_t end = n * (p + 1) / parts;
            for (size_t i = n * p / parts; i < end; ++i) {
                if (i + 32 < end)
                    __builtin_prefetch(order[i + 32], 1);
                stretches[p].append(order[i]);
            }
        }
    });
    joinStretches(stretches);
}

void KeySkipList::beginRuns()
{
    if (count_ == 0 && linked_ == 0 && pending_.empty())
        inRuns_ = true;
}

std::optional<IndexedFrame> KeySkipList::insertInRun(
    const KeyRef &key, IndexedFrame frame, uint64_t hash)
{
    if (!inRuns_)
        return insert(key, std::move(frame), hash);
    const size_t slot = slotOf(key, hash);
    if (Node *n = slots_[slot].node) {
        std::optional<IndexedFrame> old(std::move(n->frame));
        n->frame = std::move(frame);
        return old;
    }
    Node *n = newNode(key, randomHeight(), std::move(frame));
    runNodes_.push_back(n);
    hashInsert(hash, n);
    ++count_;
    return std::nullopt;
}

void KeySkipList::endRun(size_t common, std::string_view prefix, bool hasText)
{
    if (!inRuns_)
        return;
    const size_t from = runs_.empty() ? 0 : runs_.back().to;
    if (from == runNodes_.size())
        return; // nothing new in this block
    runs_.push_back(Run {from, runNodes_.size(), common, std::string(prefix), hasText});
}

void KeySkipList::finishRuns()
{
    inRuns_ = false;
    if (runNodes_.empty()) {
        runs_.clear();
        return;
    }
    // The prefix that the text keys of every run share: every key is ranked after it.
    size_t common = 0;
    const std::string *sample = nullptr;
    for (const Run &r : runs_) {
        if (!r.hasText)
            continue;
        if (!sample) {
            sample = &r.prefix;
            common = r.common;
            continue;
        }
        const size_t m = std::min(common, r.common);
        size_t i = 0;
        while (i < m && (*sample)[i] == r.prefix[i])
            ++i;
        common = i;
    }
    const auto rank = [common](const Node *node) { return rankOf(node->key(), common); };

    // The merge is cut by rank into parts, each merged and linked as a stretch on a thread of
    // its own: the bounds are ranks sampled from every run, and a part takes from each run the
    // nodes whose rank lies in its bounds (equal ranks never straddle two parts).
    const size_t total = runNodes_.size();
    const size_t parts = partsFor(total);
    std::vector<uint64_t> bounds; // part p: ranks in [bounds[p - 1], bounds[p])
    if (parts > 1) {
        std::vector<uint64_t> samples;
        for (const Run &r : runs_) {
            for (size_t j = 0; j < 16; ++j)
                samples.push_back(rank(runNodes_[r.from + (r.to - r.from) * j / 16]));
        }
        std::sort(samples.begin(), samples.end());
        for (size_t p = 1; p < parts; ++p)
            bounds.push_back(samples[samples.size() * p / parts]);
    }
    std::vector<Stretch> stretches(parts);
    std::vector<std::vector<Node *>> removed(parts);
    const auto below = [&rank](const Node *node, uint64_t bound) { return rank(node) < bound; };
    inParts(parts, parts, [&](size_t from, size_t to) {
        for (size_t p = from; p < to; ++p) {
            // The runs' heads, each with its rank, in a tournament tree of losers: taking the
            // least head and replaying its run's next one costs one comparison a level.
            struct Head
            {
                uint64_t rank;
                Node *const *at;
                Node *const *end;
            };
            std::vector<Head> heads;
            for (const Run &r : runs_) {
                Node *const *first = runNodes_.data() + r.from;
                Node *const *last = runNodes_.data() + r.to;
                Node *const *a
                    = p == 0 ? first : std::lower_bound(first, last, bounds[p - 1], below);
                Node *const *b
                    = p + 1 == parts ? last : std::lower_bound(a, last, bounds[p], below);
                if (a != b)
                    heads.push_back(Head {rank(*a), a, b});
            }
            const size_t k = heads.size();
            if (k == 0)
                continue;
            // Whether head a comes before head b; a run that is done comes after every other.
            const auto before = [&heads](size_t a, size_t b) {
                const Head &x = heads[a], &y = heads[b];
                if (x.at == x.end)
                    return false;
                if (y.at == y.end)
                    return true;
                if (x.rank != y.rank)
                    return x.rank < y.rank;
                return compareKeyRefs((*x.at)->key(), (*y.at)->key()) < 0;
            };
            // tree[0]: the winner; tree[1 .. k): the loser of the game at that node. Head i
            // plays from the leaf k + i upwards.
            constexpr size_t empty = SIZE_MAX;
            std::vector<size_t> tree(k, empty);
            for (size_t i = 0; i < k; ++i) {
                size_t winner = i;
                for (size_t node = (i + k) / 2; node > 0 && winner != empty; node /= 2) {
                    if (tree[node] == empty)
                        std::swap(tree[node], winner); // waits there for its opponent
                    else if (before(tree[node], winner))
                        std::swap(tree[node], winner);
                }
                if (winner != empty)
                    tree[0] = winner;
            }
            Stretch &stretch = stretches[p];
            while (true) {
                const size_t w = tree[0];
                Head &top = heads[w];
                if (top.at == top.end)
                    break; // every run is done
                Node *node = *top.at;
                if (top.at + 8 < top.end)
                    __builtin_prefetch(top.at[8], 1);
                if (node->removed)
                    removed[p].push_back(node);
                else
                    stretch.append(node);
                if (++top.at != top.end)
                    top.rank = rank(*top.at);
                size_t winner = w;
                for (size_t node = (w + k) / 2; node > 0; node /= 2) {
                    if (before(tree[node], winner))
                        std::swap(tree[node], winner);
                }
                tree[0] = winner;
            }
        }
    });
    joinStretches(stretches);
    for (const auto &nodes : removed) {
        for (Node *node : nodes)
            freeNode(node);
    }
    BulkVector<Node *>().swap(runNodes_);
    runs_.clear();
}

} // namespace tav::store
