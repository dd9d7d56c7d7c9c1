#include "store/key_index.h"

#include "store/frame_view.h"
#include "store/value_reader.h"
#include "store/zell_list.h"

#include <algorithm>
#include <array>

namespace tav::store {

KeyIndex::KeyIndex(std::weak_ptr<Box> box)
    : box_(std::move(box))
{ }

KeyIndex::~KeyIndex() = default;

const Value *KeyIndex::get(const Key &key) const
{
    KeySkipList::Node *n = list_.find(KeyRef::of(key));
    return n ? &valueOf(KeySkipList::frameOf(n)) : nullptr;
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
    std::vector<const Value *> walk;
    walk.reserve(list_.length());
    for (KeySkipList::Node *n = list_.first(); n; n = KeySkipList::next(n))
        walk.push_back(&valueOf(KeySkipList::frameOf(n)));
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
        valueOf(frame);
        visit(KeySkipList::keyOf(n), frame);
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
    const KeyRef &key, Value value, bool deleted, uint32_t length, uint64_t offset)
{
    IndexedFrame frame;
    if (!deleted) {
        frame.value = std::move(value);
        frame.offset = static_cast<int64_t>(offset);
        frame.length = length;
    } else {
        deadRanges_.emplace_back(offset, length);
    }
    indexInsert(key, std::move(frame), deleted, true);
}

void KeyIndex::applyWrittenPut(
    const KeyRef &key, uint64_t hash, Value value, uint32_t length, uint64_t offset)
{
    if (!listeners_.empty()) {
        applyWritten(key, std::move(value), false, length, offset);
        return;
    }
    IndexedFrame frame;
    frame.value = std::move(value);
    frame.offset = static_cast<int64_t>(offset);
    frame.length = length;
    if (auto taken = list_.insert(key, std::move(frame), hash)) {
        ++deadFrames_;
        noteDead(*taken);
        detach(*taken);
    }
}

bool KeyIndex::beginBatch(std::vector<BatchFrame> frames)
{
    deadRangesValid_ = false;
    PendingBatch t;
    t.id = nextBatch_++;
    t.frames.reserve(frames.size());
    bool adds = false;
    for (BatchFrame &f : frames) {
        const KeyRef key = KeyRef::of(f.key);
        IndexedFrame frame;
        if (!f.deleted) {
            adds = true;
            frame.value = std::move(f.value);
            frame.length = f.length;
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
        const Value value = valueOf(restored);
        auto replaced = list_.insert(KeyRef::of(key), std::move(restored));
        if (replaced)
            detach(*replaced);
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

void KeyIndex::setDecoder(const AdapterRegistry &registry, Zell *engine)
{
    registry_ = &registry;
    engine_ = engine;
}

const Value &KeyIndex::valueOf(IndexedFrame &frame) const
{
    if (frame.unbuilt) {
        // Checked when the box was loaded: this decodes as the check did.
        const uint8_t *p = file_.data() + frame.offset;
        const size_t valueStart = p[4] == 0 ? 9 : 6 + size_t(p[5]);
        ValueReader reader({p + valueStart, frame.length - 4 - valueStart}, *registry_);
        reader.setEngine(engine_);
        frame.value = reader.readValue();
        frame.unbuilt = false;
    }
    return frame.value;
}

void KeyIndex::applyLoaded(const uint32_t *starts, size_t count, uint64_t blockOffset)
{
    const uint8_t *base = file_.data() + blockOffset;
    // The hash slots of a few frames are fetched before any of them is applied.
    constexpr size_t ahead = 16;
    struct Pending
    {
        KeyRef key;
        uint64_t hash;
        const uint8_t *frame;
        uint32_t length;
        bool deleted;
    };
    std::array<Pending, ahead> batch;
    for (size_t i = 0; i < count; i += ahead) {
        const size_t n = std::min(ahead, count - i);
        for (size_t k = 0; k < n; ++k) {
            const uint8_t *p = base + starts[i + k];
            Pending &f = batch[k];
            f.frame = p;
            f.length = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16
                | uint32_t(p[3]) << 24;
            size_t keyEnd;
            if (p[4] == 0) {
                f.key = KeyRef {false,
                    uint32_t(p[5]) | uint32_t(p[6]) << 8 | uint32_t(p[7]) << 16
                        | uint32_t(p[8]) << 24,
                    {}};
                keyEnd = 9;
            } else {
                f.key = KeyRef {
                    true, 0, std::string_view(reinterpret_cast<const char *>(p + 6), p[5])};
                keyEnd = 6 + size_t(p[5]);
            }
            f.deleted = keyEnd == f.length - 4;
            f.hash = KeySkipList::hashOf(f.key);
            list_.prefetch(f.hash);
        }
        for (size_t k = 0; k < n; ++k) {
            Pending &f = batch[k];
            std::optional<IndexedFrame> taken;
            if (f.deleted) {
                deadRanges_.emplace_back(blockOffset + uint64_t(f.frame - base), f.length);
                taken = list_.remove(f.key, f.hash);
            } else {
                IndexedFrame frame;
                frame.unbuilt = true;
                frame.offset = static_cast<int64_t>(blockOffset + uint64_t(f.frame - base));
                frame.length = f.length;
                taken = list_.insert(f.key, std::move(frame), f.hash);
            }
            if (taken) {
                ++deadFrames_;
                noteDead(*taken);
            }
        }
    }
}

std::vector<WrittenFrame> KeyIndex::framesByKey()
{
    std::vector<WrittenFrame> items;
    items.reserve(list_.length());
    for (KeySkipList::Node *n = list_.first(); n; n = KeySkipList::next(n)) {
        IndexedFrame &f = KeySkipList::frameOf(n);
        if (f.offset >= 0)
            items.push_back(WrittenFrame {static_cast<uint64_t>(f.offset), f.length, &f});
    }
    return items;
}

std::shared_ptr<StoredEntry> KeyIndex::entry(const Key &key)
{
    KeySkipList::Node *n = list_.find(KeyRef::of(key));
    if (!n)
        return nullptr;
    IndexedFrame &f = KeySkipList::frameOf(n);
    if (!f.entry)
        f.entry = std::make_shared<StoredEntry>(valueOf(f), box_, key);
    return f.entry;
}

} // namespace tav::store
