#include "store/key_index.h"

#include "store/bulk_memory.h"
#include "store/frame.h"
#include "store/frame_view.h"
#include "store/value_reader.h"
#include "store/zell_error.h"
#include "store/zell_list.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <sys/mman.h>
#include <system_error>
#include <unistd.h>

namespace tav::store {

KeyIndex::KeyIndex(std::weak_ptr<Box> box)
    : box_(std::move(box))
{ }

KeyIndex::~KeyIndex() = default;

const Value *KeyIndex::get(const Key &key) const
{
    const KeyRef ref = KeyRef::of(key);
    KeySkipList::Node *n = list_.find(ref);
    return n ? &valueOf(ref, KeySkipList::frameOf(n)) : nullptr;
}

const IndexedFrame *KeyIndex::frame(const Key &key) const
{
    const KeySkipList::Node *n = list_.find(KeyRef::of(key));
    return n ? &KeySkipList::frameOf(n) : nullptr;
}

std::vector<Value> KeyIndex::values() const
{
    // Walk the list first, then copy: each copy bumps a reference count in the value's heap
    // part, and with those parts prefetched the increments do not wait on memory one by one.
    // Values not built yet are built first, all together.
    std::vector<const Value *> walk;
    walk.reserve(list_.length());
    std::vector<KeySkipList::Node *> unbuilt;
    for (KeySkipList::Node *n = list_.first(); n; n = KeySkipList::next(n)) {
        IndexedFrame &frame = KeySkipList::frameOf(n);
        if (frame.unbuilt)
            unbuilt.push_back(n);
        walk.push_back(&frame.value);
    }
    if (!unbuilt.empty())
        buildAll(unbuilt);
    std::vector<Value> out;
    out.reserve(walk.size());
    for (size_t i = 0; i < walk.size(); ++i) {
        if (i + 16 < walk.size())
            walk[i + 16]->prefetch();
        out.push_back(*walk[i]);
    }
    return out;
}

std::vector<Key> KeyIndex::keys() const
{
    std::vector<Key> out;
    out.reserve(list_.length());
    for (const KeySkipList::Node *n = list_.first(); n; n = KeySkipList::next(n))
        out.push_back(KeySkipList::keyOf(n).toKey());
    return out;
}

void KeyIndex::forEach(const std::function<void(const KeyRef &, const IndexedFrame &)> &visit) const
{
    for (KeySkipList::Node *n = list_.first(); n; n = KeySkipList::next(n)) {
        IndexedFrame &frame = KeySkipList::frameOf(n);
        const KeyRef key = KeySkipList::keyOf(n);
        valueOf(key, frame);
        visit(key, frame);
    }
}

void KeyIndex::detach(IndexedFrame &frame)
{
    if (frame.entry)
        frame.entry->detach();
}

void KeyIndex::publish(const Key &key, const Value *value)
{
    if (listeners_.empty())
        return;
    const BoxChangeEvent event {key, value ? *value : Value(), value == nullptr};
    // A listener may unsubscribe while being called.
    const auto listeners = listeners_;
    for (const auto &[id, listener] : listeners)
        listener(event);
}

int KeyIndex::subscribe(Listener listener)
{
    const int id = nextListener_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void KeyIndex::unsubscribe(int id)
{
    std::erase_if(listeners_, [id](const auto &l) { return l.first == id; });
}

std::optional<IndexedFrame> KeyIndex::indexInsert(
    const KeyRef &key, IndexedFrame frame, bool deleted, bool withEvents)
{
    std::optional<Value> eventValue;
    if (withEvents && !deleted && !listeners_.empty())
        eventValue = frame.value;
    std::optional<IndexedFrame> result
        = deleted ? list_.remove(key) : list_.insert(key, std::move(frame));
    if (result) {
        ++deadFrames_;
        noteDead(*result);
        detach(*result);
    }
    if (withEvents && !listeners_.empty() && (!deleted || result))
        publish(key.toKey(), deleted ? nullptr : &*eventValue);
    return result;
}

IndexedFrame *KeyIndex::PendingBatch::takenFor(const Key &key)
{
    for (auto &[k, f] : taken) {
        if (k == key)
            return &f;
    }
    return nullptr;
}

bool KeyIndex::PendingBatch::adds(const Key &key) const
{
    for (const auto &w : frames) {
        if (!w.deleted && w.key == key)
            return true;
    }
    return false;
}

void KeyIndex::applyWritten(
    const KeyRef &key, Value value, bool deleted, uint32_t length, uint64_t offset, uint32_t crc)
{
    IndexedFrame frame;
    if (!deleted) {
        frame.value = std::move(value);
        frame.offset = static_cast<int64_t>(offset);
        frame.length = length;
        frame.crc = crc;
        frame.valueStart = valueStartFor(key);
    } else {
        deadRanges_.emplace_back(offset, length);
    }
    indexInsert(key, std::move(frame), deleted, true);
}

void KeyIndex::applyWrittenPut(
    const KeyRef &key, uint64_t hash, Value value, uint32_t length, uint64_t offset, uint32_t crc)
{
    if (!listeners_.empty()) {
        applyWritten(key, std::move(value), false, length, offset, crc);
        return;
    }
    IndexedFrame frame;
    frame.value = std::move(value);
    frame.offset = static_cast<int64_t>(offset);
    frame.length = length;
    frame.crc = crc;
    frame.valueStart = valueStartFor(key);
    if (auto taken = list_.insert(key, std::move(frame), hash)) {
        ++deadFrames_;
        noteDead(*taken);
        detach(*taken);
        retire(std::move(taken->value));
    }
}

bool KeyIndex::beginBatch(std::vector<BatchFrame> frames)
{
    deadRangesValid_ = false;
    PendingBatch t;
    t.id = nextBatch_++;
    if (nextBatch_ == 0)
        nextBatch_ = 1;
    t.frames.reserve(frames.size());
    bool adds = false;
    for (BatchFrame &f : frames) {
        const KeyRef key = KeyRef::of(f.key);
        IndexedFrame frame;
        if (!f.deleted) {
            adds = true;
            frame.value = std::move(f.value);
            frame.length = f.length;
            frame.crc = f.crc;
            frame.valueStart = valueStartFor(key);
            frame.batch = t.id;
        }
        auto taken = indexInsert(key, std::move(frame), f.deleted, true);
        if (taken)
            t.taken.emplace_back(f.key, std::move(*taken));
        t.frames.push_back({std::move(f.key), f.length, f.deleted});
    }
    if (!adds && t.taken.empty())
        return false;
    transactions_.push_back(std::move(t));
    return true;
}

void KeyIndex::commitBatch(uint64_t startOffset)
{
    if (transactions_.empty())
        return;
    PendingBatch t = std::move(transactions_.front());
    transactions_.pop_front();
    uint64_t offset = startOffset;
    for (const auto &w : t.frames) {
        if (!w.deleted) {
            // The frame is the key's current one, unless a later pending write took it out.
            KeySkipList::Node *n = list_.find(KeyRef::of(w.key));
            if (n && KeySkipList::frameOf(n).batch == t.id) {
                KeySkipList::frameOf(n).offset = static_cast<int64_t>(offset);
            } else {
                for (auto &u : transactions_) {
                    IndexedFrame *f = u.takenFor(w.key);
                    if (f && f->batch == t.id) {
                        f->offset = static_cast<int64_t>(offset);
                        break;
                    }
                }
            }
        }
        offset += w.length;
    }
}

void KeyIndex::cancelBatch()
{
    if (transactions_.empty())
        return;
    PendingBatch t = std::move(transactions_.front());
    transactions_.pop_front();

    // What the failed write took out goes back, unless a later pending write has touched the
    // key since: then it becomes what that write restores should it fail as well.
    for (auto &[key, old] : t.taken) {
        bool handedOn = false;
        for (auto &u : transactions_) {
            if (IndexedFrame *f = u.takenFor(key)) {
                *f = old;
                handedOn = true;
                break;
            }
            if (u.adds(key)) {
                u.taken.emplace_back(key, old);
                handedOn = true;
                break;
            }
        }
        if (handedOn)
            continue;
        // Its identity was detached when it was taken out; a fresh one is made on demand.
        IndexedFrame restored = old;
        restored.entry.reset();
        const KeyRef ref = KeyRef::of(key);
        // A value that cannot be read back any more stays unbuilt, an error for whoever reads
        // it; a listener is told of no value it could not be given.
        bool readable = true;
        if (restored.unbuilt && !listeners_.empty()) {
            try {
                valueOf(ref, restored);
            } catch (...) {
                readable = false;
            }
        }
        const Value value = restored.value;
        auto replaced = list_.insert(ref, std::move(restored));
        if (replaced)
            detach(*replaced);
        if (readable)
            publish(key, &value);
    }

    // Keys the failed write added, where nothing was there before, go away again.
    for (const auto &w : t.frames) {
        if (w.deleted)
            continue;
        const bool overridden = t.takenFor(w.key) != nullptr;
        bool handled = false;
        for (auto &u : transactions_) {
            auto it = std::find_if(
                u.taken.begin(), u.taken.end(), [&](const auto &p) { return p.first == w.key; });
            if (it != u.taken.end()) {
                if (!overridden)
                    u.taken.erase(it);
                handled = true;
                break;
            }
            if (u.adds(w.key)) {
                handled = true;
                break;
            }
        }
        if (handled || overridden)
            continue;
        auto removed = list_.remove(KeyRef::of(w.key));
        if (removed)
            detach(*removed);
        publish(w.key, nullptr);
    }
}

int64_t KeyIndex::load(
    std::span<const uint8_t> bytes, const AdapterRegistry &registry, Zell *engine)
{
    const LoadProgress p = loadChunk(bytes, 0, bytes.size(), registry, engine);
    settle();
    return p.recovery;
}

KeyIndex::LoadProgress KeyIndex::loadChunk(std::span<const uint8_t> chunk, uint64_t chunkOffset,
    uint64_t fileLength, const AdapterRegistry &registry, Zell *engine)
{
    ValueReader reader(chunk, registry);
    reader.setEngine(engine);
    // Frames are decoded a few at a time; their hash slots are prefetched before any of them is
    // applied.
    constexpr size_t batchSize = 16;
    struct Pending
    {
        detail::FrameView view;
        KeyRef key;
        uint64_t hash;
    };
    std::array<Pending, batchSize> batch;
    size_t inBatch = 0;
    const auto apply = [&] {
        for (size_t i = 0; i < inBatch; ++i) {
            Pending &p = batch[i];
            std::optional<IndexedFrame> taken;
            if (p.view.deleted) {
                deadRanges_.emplace_back(uint64_t(p.view.offset), p.view.length);
                taken = list_.remove(p.key, p.hash);
            } else {
                IndexedFrame frame;
                frame.value = std::move(p.view.value);
                frame.offset = p.view.offset;
                frame.length = p.view.length;
                frame.crc = p.view.crc;
                frame.valueStart = valueStartFor(p.key);
                taken = list_.insert(p.key, std::move(frame), p.hash);
            }
            if (taken) {
                ++deadFrames_;
                noteDead(*taken);
            }
        }
        inBatch = 0;
    };
    LoadProgress result {chunk.size(), -1};
    while (reader.position() < chunk.size()) {
        const size_t pos = reader.position();
        const uint64_t offset = chunkOffset + pos;
        const size_t left = chunk.size() - pos;
        const bool atEnd = chunkOffset + chunk.size() >= fileLength;
        if (left < 4) {
            result = {pos, atEnd ? static_cast<int64_t>(offset) : -1};
            break;
        }
        const uint8_t *p = chunk.data() + pos;
        const uint32_t length
            = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        if (length < 8 || length > fileLength - offset) {
            result = {pos, static_cast<int64_t>(offset)}; // damaged: never completes
            break;
        }
        if (length > left) {
            result = {pos, -1}; // the rest is in the next chunk
            break;
        }
        auto view = detail::readFrameView(reader, static_cast<int64_t>(offset));
        if (!view) {
            result = {pos, static_cast<int64_t>(offset)};
            break;
        }
        Pending &slot = batch[inBatch++];
        slot.view = std::move(*view);
        slot.key = slot.view.textKey ? KeyRef {true, 0, slot.view.key}
                                     : KeyRef {false, slot.view.intKey, {}};
        slot.hash = KeySkipList::hashOf(slot.key);
        list_.prefetch(slot.hash);
        if (inBatch == batchSize)
            apply();
    }
    apply();
    return result;
}

void KeyIndex::setDecoder(const AdapterRegistry &registry, Zell *engine, std::string boxName)
{
    registry_ = &registry;
    engine_ = engine;
    boxName_ = std::move(boxName);
}

namespace {

uint32_t load32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads up to n bytes at offset; fewer only where the file ends.
size_t readAt(int fd, uint8_t *into, size_t n, uint64_t offset, const std::string &boxName)
{
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, into + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            throw std::system_error(errno, std::generic_category(),
                "Could not read the file of box \"" + boxName + "\"");
        if (r == 0)
            break;
        got += static_cast<size_t>(r);
    }
    return got;
}

std::string whereIs(const KeyRef &key, const IndexedFrame &frame)
{
    const std::string name
        = key.isText ? "\"" + std::string(key.text) + "\"" : std::to_string(key.intKey);
    return "the frame of key " + name + " at byte " + std::to_string(frame.offset);
}

// Fresh memory of the heap is faulted in a page at a time as the values built fill it, and on
// some virtual machines each fault costs more than building the values that fill the page. While
// many values are built, each stretch that the heap grows by is faulted in by one call as soon
// as it is there (the bytes are left as they are). Elsewhere than on Linux it does nothing.
class HeapAhead
{
public:
    HeapAhead()
        : end_(heapEnd())
    { }
    void follow()
    {
        const uintptr_t now = heapEnd();
#ifdef __linux__
        if (now > end_ && end_ != 0) {
            // Only the advice: another thread may give the heap's top back between the two
            // calls, and the advice then fails where touching the pages would fault.
            const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
            const uintptr_t first = end_ & ~(page - 1);
            constexpr int populateWrite = 23; // MADV_POPULATE_WRITE, Linux 5.14 and later
            ::madvise(reinterpret_cast<void *>(first), now - first, populateWrite);
        }
#endif
        end_ = now;
    }

private:
    static uintptr_t heapEnd()
    {
        void *end = ::sbrk(0);
        return end == reinterpret_cast<void *>(-1) ? 0 : reinterpret_cast<uintptr_t>(end);
    }
    uintptr_t end_;
};

} // namespace

DamagedBoxError KeyIndex::foundDamage(DamagedBoxError error) const
{
    if (damageFound_.empty())
        damageFound_ = error.what();
    return error;
}

void KeyIndex::build(const KeyRef &key, IndexedFrame &frame) const
{
    // Small frames are read onto the stack; larger ones into a buffer of their own.
    std::array<uint8_t, 512> small;
    std::vector<uint8_t> large;
    uint8_t *bytes = small.data();
    if (frame.length > small.size()) {
        large.resize(frame.length);
        bytes = large.data();
    }
    const size_t got
        = fd_ < 0 ? 0 : readAt(fd_, bytes, frame.length, uint64_t(frame.offset), boxName_);
    buildFrom(key, frame, bytes, got);
}

void KeyIndex::buildFrom(
    const KeyRef &key, IndexedFrame &frame, const uint8_t *bytes, size_t got) const
{
    if (got < frame.length) {
        throw foundDamage(damagedBox(boxName_,
            "its file ends before the end of " + whereIs(key, frame) + " ("
                + std::to_string(frame.length) + " bytes)."));
    }
    // The length and the key are covered by the checksum: bytes with the checksum the frame
    // had when it was written or checked at open are that frame.
    const uint32_t length = frame.length;
    if (load32(bytes) != length || load32(bytes + length - 4) != frame.crc
        || crc32({bytes, length}, 0, length - 4) != frame.crc) {
        throw foundDamage(
            damagedBox(boxName_, whereIs(key, frame) + " has changed since it was read."));
    }
    ValueReader reader({bytes + frame.valueStart, length - 4 - frame.valueStart}, *registry_);
    reader.setEngine(engine_);
    frame.value = reader.readValue();
    frame.unbuilt = false;
}

void KeyIndex::buildAll(std::vector<KeySkipList::Node *> &unbuilt) const
{
    if (unbuilt.size() < 16) {
        for (KeySkipList::Node *n : unbuilt)
            build(KeySkipList::keyOf(n), KeySkipList::frameOf(n));
        return;
    }
    // In file order, a piece of up to 1 MiB at a time, holding every frame that lies in it
    // without a long stretch of other bytes between them.
    constexpr uint64_t piece = uint64_t(1) << 20;
    constexpr uint64_t largestGap = uint64_t(16) << 10;
    std::sort(unbuilt.begin(), unbuilt.end(), [](KeySkipList::Node *a, KeySkipList::Node *b) {
        return KeySkipList::frameOf(a).offset < KeySkipList::frameOf(b).offset;
    });
    std::vector<uint8_t> buffer;
    HeapAhead heap;
    for (size_t i = 0; i < unbuilt.size();) {
        const auto first = static_cast<uint64_t>(KeySkipList::frameOf(unbuilt[i]).offset);
        uint64_t end = first + KeySkipList::frameOf(unbuilt[i]).length;
        size_t last = i + 1;
        for (; last < unbuilt.size(); ++last) {
            const IndexedFrame &f = KeySkipList::frameOf(unbuilt[last]);
            const auto at = static_cast<uint64_t>(f.offset);
            if (at + f.length - first > piece || at > end + largestGap)
                break;
            end = std::max(end, at + f.length);
        }
        buffer.resize(static_cast<size_t>(end - first));
        const size_t got = fd_ < 0 ? 0 : readAt(fd_, buffer.data(), buffer.size(), first, boxName_);
        for (; i < last; ++i) {
            IndexedFrame &f = KeySkipList::frameOf(unbuilt[i]);
            const size_t from = static_cast<size_t>(uint64_t(f.offset) - first);
            buildFrom(KeySkipList::keyOf(unbuilt[i]), f, buffer.data() + from,
                got > from ? got - from : 0);
            heap.follow();
        }
    }
}

namespace {

// The key of a checked frame, as a view into its bytes.
inline KeyRef frameKey(const uint8_t *p)
{
    if (p[4] == 0)
        return KeyRef {false, load32(p + 5), {}};
    return KeyRef {true, 0, std::string_view(reinterpret_cast<const char *>(p + 6), p[5])};
}

} // namespace

void LoadOrder::build(const uint8_t *block, const uint32_t *starts, size_t count)
{
    // Room for at least bulk::threshold bytes, so that the array comes from bulk memory.
    const size_t room = std::max(count, bulk::threshold / sizeof(Item) + 1);
    items.clear();
    items.reserve(room);
    hasText = false;
    common = 0;
    std::string_view sample;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *frame = block + starts[i];
        const KeyRef key = frameKey(frame);
        items.push_back(Item {0, KeySkipList::hashOf(key), static_cast<uint32_t>(i),
            load32(frame + load32(frame) - 4)});
        if (!key.isText)
            continue;
        if (!hasText) {
            hasText = true;
            sample = key.text;
            common = sample.size();
            continue;
        }
        const size_t m = std::min(common, key.text.size());
        size_t k = 0;
        while (k < m && sample[k] == key.text[k])
            ++k;
        common = k;
    }
    prefix.assign(sample.substr(0, common));
    bool sorted = true;
    for (size_t i = 0; i < count; ++i) {
        items[i].rank = KeySkipList::rankOf(frameKey(block + starts[i]), common);
        sorted = sorted && (i == 0 || items[i - 1].rank < items[i].rank);
    }
    if (sorted)
        return; // distinct ranks in file order (a file written in key order)

    // A stable LSD radix sort on the ranks, a byte a pass, passing over the bytes that every
    // rank shares; then whole keys order runs of equal rank, keeping file order among equal keys.
    thread_local BulkVector<Item> scratch;
    if (scratch.capacity() < room)
        scratch.reserve(room);
    scratch.resize(count);
    size_t counts[256];
    for (int shift = 0; shift < 64; shift += 8) {
        std::fill(std::begin(counts), std::end(counts), 0);
        for (const Item &it : items)
            ++counts[(it.rank >> shift) & 0xFF];
        if (counts[(items[0].rank >> shift) & 0xFF] == count)
            continue;
        size_t at = 0;
        for (size_t &c : counts)
            at += std::exchange(c, at);
        for (const Item &it : items)
            scratch[counts[(it.rank >> shift) & 0xFF]++] = it;
        items.swap(scratch);
    }
    for (size_t i = 0; i < count;) {
        size_t j = i + 1;
        while (j < count && items[j].rank == items[i].rank)
            ++j;
        if (j - i > 1) {
            std::stable_sort(items.begin() + ptrdiff_t(i), items.begin() + ptrdiff_t(j),
                [&](const Item &a, const Item &b) {
                    return compareKeyRefs(
                               frameKey(block + starts[a.frame]), frameKey(block + starts[b.frame]))
                        < 0;
                });
        }
        i = j;
    }
}

void KeyIndex::applyLoaded(const uint8_t *block, const uint32_t *starts, size_t count,
    uint64_t blockOffset, const LoadOrder *order)
{
    if (order && order->items.size() != count)
        order = nullptr; // not worked out for these frames: file order
    // The hash slots of a few frames are fetched before any of them is applied.
    constexpr size_t ahead = 16;
    struct Pending
    {
        KeyRef key;
        uint64_t hash;
        const uint8_t *frame;
        uint32_t length;
        uint32_t crc;
        uint16_t valueStart;
        bool deleted;
    };
    std::array<Pending, ahead> batch;
    for (size_t i = 0; i < count; i += ahead) {
        const size_t n = std::min(ahead, count - i);
        if (order) {
            // In key order the frames lie anywhere in the block: fetch the keys of the next few
            // as well (their checksums come with the order).
            for (size_t k = i + 2 * ahead; k < std::min(count, i + 3 * ahead); ++k) {
                const uint8_t *frame = block + starts[order->items[k].frame];
                __builtin_prefetch(frame);
                __builtin_prefetch(frame + 32); // a key may run into the next line
            }
        }
        for (size_t k = 0; k < n; ++k) {
            Pending &f = batch[k];
            if (order) {
                const LoadOrder::Item &item = order->items[i + k];
                f.frame = block + starts[item.frame];
                f.hash = item.hash;
                f.crc = item.crc;
            } else {
                f.frame = block + starts[i + k];
            }
            const uint8_t *p = f.frame;
            f.length = load32(p);
            f.key = frameKey(p);
            if (!order)
                f.hash = KeySkipList::hashOf(f.key);
            f.valueStart = valueStartFor(f.key);
            f.deleted = f.valueStart == f.length - 4;
            if (!order)
                f.crc = load32(p + f.length - 4);
            list_.prefetch(f.hash);
        }
        for (size_t k = 0; k < n; ++k) {
            Pending &f = batch[k];
            const uint64_t offset = blockOffset + uint64_t(f.frame - block);
            std::optional<IndexedFrame> taken;
            if (f.deleted) {
                deadRanges_.emplace_back(offset, f.length);
                taken = list_.remove(f.key, f.hash);
            } else {
                IndexedFrame frame;
                frame.unbuilt = true;
                frame.offset = static_cast<int64_t>(offset);
                frame.length = f.length;
                frame.crc = f.crc;
                frame.valueStart = f.valueStart;
                taken = order ? list_.insertInRun(f.key, std::move(frame), f.hash)
                              : list_.insert(f.key, std::move(frame), f.hash);
            }
            if (taken) {
                ++deadFrames_;
                noteDead(*taken);
            }
        }
    }
    if (order)
        list_.endRun(order->common, order->prefix, order->hasText);
}

BulkVector<WrittenFrame> KeyIndex::framesInFileOrder()
{
    BulkVector<WrittenFrame> items;
    list_.collectWritten(items);
    if (items.size() < 2)
        return items;
    // A radix sort on the offsets, 16 bits a pass, as many passes as the largest offset needs.
    uint64_t largest = 0;
    for (const WrittenFrame &f : items)
        largest = std::max(largest, f.offset);
    BulkVector<WrittenFrame> scratch(items.size());
    std::vector<size_t> count(size_t(1) << 16);
    for (int shift = 0; shift < 64 && (largest >> shift) != 0; shift += 16) {
        std::fill(count.begin(), count.end(), 0);
        for (const WrittenFrame &f : items)
            ++count[(f.offset >> shift) & 0xFFFF];
        size_t at = 0;
        for (size_t &c : count)
            at += std::exchange(c, at);
        for (const WrittenFrame &f : items)
            scratch[count[(f.offset >> shift) & 0xFFFF]++] = f;
        items.swap(scratch);
    }
    return items;
}

void KeyIndex::placeInOrder(const BulkVector<WrittenFrame> &frames)
{
    // Each frame is a cache miss: a long list is placed in a few stretches on threads.
    const size_t n = frames.size();
    const size_t parts = n >= (size_t(1) << 17)
        ? std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8)
        : 1;
    std::vector<uint64_t> start(parts + 1, 0);
    for (size_t p = 0; p < parts; ++p) {
        start[p + 1] = start[p];
        for (size_t i = n * p / parts; i < n * (p + 1) / parts; ++i)
            start[p + 1] += frames[i].length;
    }
    const auto place = [&](size_t p) {
        uint64_t offset = start[p];
        const size_t to = n * (p + 1) / parts;
        for (size_t i = n * p / parts; i < to; ++i) {
            if (i + 16 < to)
                __builtin_prefetch(frames[i + 16].frame, 1);
            frames[i].frame->offset = static_cast<int64_t>(offset);
            offset += frames[i].length;
        }
    };
    std::vector<std::thread> helpers;
    for (size_t p = 1; p < parts; ++p) {
        try {
            helpers.emplace_back(place, p);
        } catch (...) {
            place(p);
        }
    }
    place(0);
    for (std::thread &t : helpers)
        t.join();
}

std::shared_ptr<StoredEntry> KeyIndex::entry(const Key &key)
{
    KeySkipList::Node *n = list_.find(KeyRef::of(key));
    if (!n)
        return nullptr;
    IndexedFrame &f = KeySkipList::frameOf(n);
    if (!f.entry)
        f.entry = std::make_shared<StoredEntry>(valueOf(KeyRef::of(key), f), box_, key);
    return f.entry;
}

} // namespace tav::store
