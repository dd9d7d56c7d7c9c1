/*
 * Runs an in-memory key index and its skip list beside std::map models and compares the two after
 * changes. A batch shows in the index as soon as it begins; each later commit or cancel finishes
 * the oldest batch still pending, so the tests keep their own queue in the same order. Commits
 * also hand over a file offset, from which the expected frame positions are worked out. The
 * loading test writes real frames to a buffer, feeds them in block by block between beginLoad and
 * settle, and expects what plain file order would give. The skip list tests let inserted keys wait
 * unlinked and then walk the list, which has to link them.
 */
#include "store/key_index.h"

#include "store/adapter_registry.h"
#include "store/frame.h"
#include "store/value_writer.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>

namespace tav::store {
namespace {

// Orders the models by the same comparison the index is expected to follow, so a walk over a model
// gives the expected key order without sorting.
struct KeyLess
{
    bool operator()(const Key &a, const Key &b) const { return compareKeys(a, b) < 0; }
};
using Model = std::map<Key, Value, KeyLess>;

// The map sorts what it receives, so comparing these contents says nothing about the order of the
// walk; the tests check order through values() and keys().
Model contents(const KeyIndex &index)
{
    Model m;
    index.forEach([&](const KeyRef &k, const IndexedFrame &f) { m.emplace(k.toKey(), f.value); });
    return m;
}

// The default length of 10 matches tests that commit single frames at offsets 0, 10, 20, each
// starting where the one before it ended.
BatchFrame put(Key k, Value v, uint32_t length = 10)
{
    return BatchFrame {std::move(k), std::move(v), false, length};
}

// The flag makes this a deletion, not the empty value: a put may store a null value too, and that
// key then exists.
BatchFrame del(Key k, uint32_t length = 10)
{
    return BatchFrame {std::move(k), Value(), true, length};
}

// The keys go in unsorted, each committed before the next begins. Offset 0 serves for all of them
// because this half looks at order only.
TEST(KeyIndex, IteratesInKeyOrderAndCountsDeadFrames)
{
    KeyIndex index;
    for (auto k :
        {Key(10u), Key(std::string("b")), Key(std::string("B")), Key(2u), Key(std::string("a"))}) {
        ASSERT_TRUE(index.beginBatch({put(k, Value(keyToString(k)))}));
        index.commitBatch(0);
    }
    // Integers come before text and compare as numbers, so 2 precedes 10. Among texts the capital
    // B precedes a and b.
    EXPECT_EQ(index.values(),
        (std::vector<Value> {Value("2"), Value("10"), Value("B"), Value("a"), Value("b")}));

    // All three writes are pending on one key before the first commit, so the dead frames must
    // come out right although later writes already cover the earlier ones.
    KeyIndex dead;
    dead.beginBatch({put(1u, Value(1))});
    dead.beginBatch({put(1u, Value(2))});
    dead.beginBatch({del(1u)});
    dead.commitBatch(0);
    dead.commitBatch(10);
    dead.commitBatch(20);
    // The first put is dead once the second replaces it, and the second once the deletion lands.
    // The deletion frame itself is not counted, which gives 2 and not 3.
    EXPECT_EQ(dead.deadFrames(), 2u);
    EXPECT_FALSE(dead.contains(1u));
    EXPECT_FALSE(dead.hasPending());
}

// The rollback orders of pending writes on one key, written as rows: what is stored first,
// the writes begun one after another, and the key's value after each of them finishes, in
// order (the oldest finishes first). "-" is no value.
struct RollbackRow
{
    const char *name;
    // Without a value here the index starts empty, so undoing every write must leave the key
    // absent.
    std::optional<const char *> stored;
    std::vector<std::optional<const char *>> writes; // nullopt: a deletion
    // One entry per write, in the order they began: true commits it, false cancels it.
    std::vector<bool> succeeds;
    std::vector<const char *> after;
};

TEST(KeyIndex, RollbackKeepsWhatLaterPendingWritesDid)
{
    // In the last row O is stored and A, a deletion and C are pending. A commits and C still
    // shows; the deletion is cancelled and C still shows; C is cancelled and A appears, the newest
    // write that succeeded. When both puts fail over O, the end is O, never the cancelled A.
    const std::vector<RollbackRow> rows = {
        {"first of two puts fails", std::nullopt, {"A", "B"}, {false, true}, {"B", "B"}},
        {"both puts fail", "O", {"A", "B"}, {false, false}, {"B", "O"}},
        {"second put fails", "O", {"A", "B"}, {true, false}, {"B", "A"}},
        {"deletion of a pending put, put fails", std::nullopt, {"A", std::nullopt}, {false, true},
            {"-", "-"}},
        {"deletion fails under a later put", "O", {std::nullopt, "L"}, {false, true}, {"L", "L"}},
        {"deletion and later put both fail", "O", {std::nullopt, "L"}, {false, false}, {"L", "O"}},
        {"new key, both puts fail", std::nullopt, {"A", "B"}, {false, false}, {"B", "-"}},
        {"deletion fails alone", "O", {std::nullopt}, {false}, {"O"}},
        {"put, delete, put; the middle fails", "O", {"A", std::nullopt, "C"}, {true, false, false},
            {"C", "C", "A"}},
    };
    const Key k(std::string("k"));
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        KeyIndex index;
        if (row.stored) {
            // Committed before the row's writes begin, so it is the value that remains if all of
            // them fail.
            index.beginBatch({put(k, Value(*row.stored))});
            index.commitBatch(0);
        }
        for (const auto &w : row.writes) {
            if (w) {
                ASSERT_TRUE(index.beginBatch({put(k, Value(*w))}));
            } else {
                // A deletion needs a key that is visible at that moment. A pending put is enough,
                // as in the row that stores nothing and deletes A before A has finished.
                ASSERT_TRUE(index.contains(k));
                ASSERT_TRUE(index.beginBatch({del(k)}));
            }
        }
        // Neither call names a batch. Both take the oldest pending one, so result i belongs to
        // write i.
        for (size_t i = 0; i < row.succeeds.size(); ++i) {
            if (row.succeeds[i])
                index.commitBatch(100 + i * 10);
            else
                index.cancelBatch();
            const Value *v = index.get(k);
            EXPECT_EQ(v ? v->asText() : std::string("-"), row.after[i]) << "after write " << i;
        }
    }
}

// Random interleavings of pending batches against a model: whatever fails, the index always
// equals the committed writes replayed in order plus the still-pending ones on top; committed
// frames carry the offsets their append gave them; change events describe every change.
TEST(KeyIndex, RandomPendingBatchesMatchTheReplayModel)
{
    // The generator gives the same numbers for a seed on each run, so the seed and step in a
    // failure message are enough to repeat it.
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        KeyIndex index;
        Model mirror; // rebuilt from change events
        // The mirror learns of changes through events alone. A rollback must therefore report the
        // value it brings back, or the removal of the key, or the mirror drifts from the index.
        index.subscribe([&](const BoxChangeEvent &e) {
            if (e.deleted)
                mirror.erase(e.key);
            else
                mirror[e.key] = e.value;
        });

        struct Op
        {
            Key key;
            // No value means a deletion, as opposed to a put of a null value.
            std::optional<Value> value;
            uint32_t length;
        };
        Model committed;
        std::map<Key, int64_t, KeyLess> committedOffset;
        // The front is the oldest batch and the next to finish, in step with the index's own
        // order.
        std::deque<std::vector<Op>> pending;
        // Where the next committed frame starts. It moves only on commits, so a cancelled batch
        // takes up no room.
        uint64_t fileEnd = 0;
        uint64_t lastDead = 0;
        int counter = 0;

        // Builds the expected state from scratch: the committed values, then the pending batches
        // from oldest to newest. Dropping a cancelled batch from the queue is thus all the model
        // needs for a rollback.
        auto visible = [&] {
            Model m = committed;
            for (const auto &batch : pending) {
                for (const auto &op : batch) {
                    if (op.value)
                        m[op.key] = *op.value;
                    else
                        m.erase(op.key);
                }
            }
            return m;
        };

        for (int step = 0; step < 3000; ++step) {
            // An empty queue forces a new batch, so commit and cancel are called only with
            // something pending. At six batches one has to finish first.
            const bool begin = pending.empty() || (pending.size() < 6 && rng() % 2 == 0);
            if (begin) {
                std::vector<BatchFrame> frames;
                std::vector<Op> ops;
                // One snapshot does for the whole batch, since no key occurs twice in it and no
                // entry can change what a later one sees.
                const Model now = visible();
                const int n = 1 + int(rng() % 3);
                std::set<Key, KeyLess> used;
                for (int i = 0; i < n; ++i) {
                    Key key = rng() % 2 ? Key(uint32_t(rng() % 6))
                                        : Key(std::string(1, char('a' + rng() % 6)));
                    // A repeated key is skipped, so a batch may hold fewer than n entries, or none
                    // when its deletions are dropped below as well.
                    if (!used.insert(key).second)
                        continue;
                    const uint32_t length = 8 + rng() % 20;
                    if (rng() % 3 == 0) {
                        if (!now.count(key))
                            continue; // the box writes deletions only for stored keys
                        frames.push_back(del(key, length));
                        ops.push_back({key, std::nullopt, length});
                    } else {
                        // The counter gives each put a value of its own, so a rollback that
                        // restores the wrong write cannot pass by chance.
                        Value v(++counter);
                        frames.push_back(put(key, v, length));
                        ops.push_back({key, v, length});
                    }
                }
                // The model queues a batch only if the index took it, which keeps both queues
                // aligned. A refusal is accepted for an empty batch alone.
                if (index.beginBatch(frames))
                    pending.push_back(ops);
                else
                    ASSERT_TRUE(ops.empty());
            } else {
                std::vector<Op> batch = pending.front();
                pending.pop_front();
                if (rng() % 3 == 0) {
                    index.cancelBatch();
                } else {
                    // The commit gets one offset for the whole batch. With fileEnd at 100 and
                    // lengths 8 and 12, the frames lie at 100 and 108 and the next batch starts at
                    // 120. Deletions take up their length too.
                    index.commitBatch(fileEnd);
                    for (const auto &op : batch) {
                        if (op.value) {
                            committed[op.key] = *op.value;
                            committedOffset[op.key] = int64_t(fileEnd);
                        } else {
                            // The old offset may stay in committedOffset: it is read only for keys
                            // in committed, and a new put overwrites it.
                            committed.erase(op.key);
                        }
                        fileEnd += op.length;
                    }
                }
            }
            const Model expected = visible();
            ASSERT_EQ(contents(index), expected) << "step " << step;
            ASSERT_EQ(mirror, expected) << "step " << step;
            ASSERT_GE(index.deadFrames(), lastDead);
            lastDead = index.deadFrames();
            // Keys no pending write touches show their committed frame and its offset.
            for (const auto &[key, value] : committed) {
                // Keys with a pending write are left out, because the frame they show may not have
                // been given an offset by a commit yet.
                bool touched = false;
                for (const auto &b : pending)
                    for (const auto &op : b)
                        touched |= op.key == key;
                if (!touched) {
                    ASSERT_EQ(index.frame(key)->offset, committedOffset[key]) << "step " << step;
                }
            }
        }
    }
}

// The skip list against std::map under random inserts and removals: hash deletions, keys
// linked one by one or sorted and merged, removal of keys still waiting, sequential appends.
// A file loaded a block at a time, each block in key order as the open's checkers order it: the
// index must be the one that applying every frame in file order gives (the same frame kept for
// each key, the same dead frames), in key order, and stay usable afterwards.
TEST(KeyIndex, LoadingBlocksInKeyOrderGivesTheIndexThatFileOrderGives)
{
    struct Case
    {
        const char *what;
        size_t frames;
        size_t blockFrames; // frames a block holds (at most)
        // Gets the generator and the frame's number in the whole file. The changes after the load
        // start that number again from 0.
        std::function<Key(std::mt19937 &, size_t)> key;
        unsigned deleteEvery; // 0: no deletion frames
    };
    // Leading zeros make text order agree with number order; without them "10" would sort before
    // "9".
    const auto padded = [](size_t n) {
        char text[24];
        std::snprintf(text, sizeof text, "%016zu", n);
        return std::string(text);
    };
    const Case cases[] = {
        // Enough keys for the merge to run on several threads.
        {"random keys sharing a prefix, overwrites and deletions across blocks", 260000, 9000,
            [&](std::mt19937 &rng, size_t) { return Key(padded(rng() % 200000)); }, 7},
        {"blocks whose keys share different prefixes, integers among them", 20000, 1500,
            [](std::mt19937 &rng, size_t i) {
                // The 1500 has to equal this case's blockFrames, so that a block keeps to one kind
                // of key. Frames 4500 to 5999 form the first block of integers.
                const size_t block = i / 1500;
                if (block % 4 == 3)
                    return Key(uint32_t(rng() % 5000));
                static const char *prefixes[] = {"user:", "user:a", "task:", "é"};
                return Key(std::string(prefixes[block % 4]) + std::to_string(rng() % 3000));
            },
            5},
        {"keys equal in their first eight bytes after the prefix", 12000, 700,
            [](std::mt19937 &rng, size_t) {
                // The letter and nine x fill ten bytes, so keys with the same letter differ only
                // from the eleventh byte on, and a comparison of the first eight cannot settle
                // their order.
                return Key(std::string(1, char('a' + rng() % 3)) + std::string(9, 'x')
                    + std::to_string(rng() % 4000));
            },
            4},
        {"one key deleted and put again in one block and across blocks", 3000, 50,
            [](std::mt19937 &rng, size_t) { return Key(std::string(rng() % 2 ? "a" : "b")); }, 2},
        {"a file written in key order", 30000, 2000,
            [&](std::mt19937 &, size_t i) { return Key(padded(i)); }, 0},
        {"keys of every kind, a few a block", 5000, 3,
            [](std::mt19937 &rng, size_t) {
                static const char *pieces[]
                    = {"a", "B", "é", "\xEF\xBD\xA1", "\xF0\x9F\x98\x80", "0"};
                if (rng() % 3 == 0)
                    return Key(uint32_t(rng() % 300));
                std::string s;
                for (unsigned n = rng() % 4; n > 0; --n)
                    s += pieces[rng() % 6];
                return Key(s);
            },
            3},
    };
    AdapterRegistry registry;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 rng(17);
        ValueWriter w(registry);
        std::vector<uint32_t> starts;
        struct Expected
        {
            int64_t offset;
            uint32_t length;
        };
        std::map<Key, Expected, KeyLess> model;
        uint64_t dead = 0;
        for (size_t i = 0; i < c.frames; ++i) {
            const Key key = c.key(rng, i);
            starts.push_back(static_cast<uint32_t>(w.position()));
            // Testing deleteEvery first avoids a modulo by zero in the case without deletions.
            const bool deletion = c.deleteEvery && rng() % c.deleteEvery == 0;
            const Value value(static_cast<int>(i));
            const uint32_t length = writeFrame(w, key, deletion ? nullptr : &value);
            if (deletion) {
                // Only a deletion that hits a stored key makes a frame dead. Put, put, delete,
                // delete on one key adds 0, 1, 1 and 0, so 2.
                dead += model.erase(key);
            } else {
                // Counted before the assignment below, which would make the key present in any
                // case.
                dead += model.count(key);
                model[key] = Expected {int64_t(starts.back()), length};
            }
        }
        const std::vector<uint8_t> bytes(w.bytes().begin(), w.bytes().end());

        KeyIndex index;
        // The blocks are applied between beginLoad and settle, in file order; results are read
        // only after settle.
        index.beginLoad();
        for (size_t from = 0; from < starts.size(); from += c.blockFrames) {
            // Each block with its own bytes and positions, as the open reads them.
            const size_t count = std::min(c.blockFrames, starts.size() - from);
            const size_t begin = starts[from];
            // A block ends where the next one's first frame starts, or at the end of the bytes.
            // The last may be short: 260000 frames in blocks of 9000 leave 8000 for it.
            const size_t end = from + count < starts.size() ? starts[from + count] : bytes.size();
            const std::vector<uint8_t> block(
                bytes.begin() + ptrdiff_t(begin), bytes.begin() + ptrdiff_t(end));
            std::vector<uint32_t> at;
            // Positions count from the start of the block, while the index must report file
            // offsets. A frame at 5000 in a block that begins at 4800 is passed as 200, with 4800
            // as the base.
            for (size_t i = from; i < from + count; ++i)
                at.push_back(static_cast<uint32_t>(starts[i] - begin));
            LoadOrder order;
            order.build(block.data(), at.data(), count);
            // Sorting drops nothing: overwritten frames and deletions keep their items, as the
            // dead count depends on them.
            ASSERT_EQ(order.items.size(), count);
            index.applyLoaded(block.data(), at.data(), count, begin, &order);
        }
        index.settle();

        ASSERT_EQ(index.length(), model.size());
        EXPECT_EQ(index.deadFrames(), dead);
        std::vector<Key> expectedKeys;
        for (const auto &[key, e] : model) {
            expectedKeys.push_back(key);
            const IndexedFrame *f = index.frame(key);
            ASSERT_NE(f, nullptr) << keyToString(key);
            // The offset shows which of several frames for a key was kept. It must be the last put
            // in the file, even where sorting brought frames of one key together.
            EXPECT_EQ(f->offset, e.offset) << keyToString(key);
            EXPECT_EQ(f->length, e.length) << keyToString(key);
        }
        ASSERT_EQ(index.keys(), expectedKeys);

        // The list takes changes as usual afterwards.
        for (size_t i = 0; i < 2000; ++i) {
            const Key key = c.key(rng, i);
            if (i % 3 == 0) {
                // These offsets start past the loaded bytes and rise by 10, so they cannot be
                // confused with loaded frames. The key may be absent, which changes nothing in the
                // model.
                index.applyWritten(KeyRef::of(key), Value(), true, 10, bytes.size() + i * 10, 0);
                model.erase(key);
            } else {
                index.applyWritten(
                    KeyRef::of(key), Value(int(i)), false, 10, bytes.size() + i * 10, 0);
                model[key] = Expected {int64_t(bytes.size() + i * 10), 10};
            }
        }
        expectedKeys.clear();
        for (const auto &[key, e] : model)
            expectedKeys.push_back(key);
        EXPECT_EQ(index.keys(), expectedKeys);
    }
}

TEST(KeySkipList, MatchesAnOrderedMap)
{
    for (uint32_t seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        KeySkipList list;
        Model model;
        // There are 300 integers and at most 1 + 6 + 36 + 216 = 259 texts, the empty one included,
        // so 4000 steps often meet a key that is already there.
        auto randomKey = [&]() -> Key {
            if (rng() % 3 == 0)
                return Key(uint32_t(rng() % 300));
            static const char *pieces[] = {"a", "B", "é", "\xEF\xBD\xA1", "\xF0\x9F\x98\x80", "0"};
            std::string s;
            const int n = int(rng() % 4);
            for (int i = 0; i < n; ++i)
                s += pieces[rng() % 6];
            return Key(s);
        };
        // An ASSERT inside the lambda leaves only the lambda, so the loop wraps the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        auto checkOrder = [&] {
            std::vector<Key> keys;
            for (auto *n = list.first(); n; n = KeySkipList::next(n)) {
                keys.push_back(KeySkipList::keyOf(n).toKey());
                ASSERT_EQ(KeySkipList::frameOf(n).value, model[keys.back()]);
            }
            std::vector<Key> expected;
            for (const auto &[k, v] : model)
                expected.push_back(k);
            ASSERT_EQ(keys, expected);
            // Walking from first() must have linked all waiting keys; one left over would be
            // missing from the order.
            ASSERT_EQ(list.waiting(), 0u);
        };
        // Seed 13 reads the order rarely, so that many keys wait and get merged at once.
        const int every = seed == 13 ? 1500 : 37;
        for (int step = 0; step < 4000; ++step) {
            const Key k = randomKey();
            if (rng() % 3 == 0) {
                const bool had = model.erase(k) > 0;
                // The removed frame comes back, or nothing if the key was absent, whether the key
                // was linked or still waiting.
                ASSERT_EQ(list.remove(KeyRef::of(k)).has_value(), had);
            } else {
                IndexedFrame f;
                f.value = Value(step);
                const bool had = model.count(k) > 0;
                model[k] = Value(step);
                ASSERT_EQ(list.insert(KeyRef::of(k), std::move(f)).has_value(), had);
            }
            // Checked on each step, mostly with no walk in between, so waiting keys have to count
            // and be found like linked ones.
            ASSERT_EQ(list.length(), model.size());
            ASSERT_NE(list.find(KeyRef::of(k)) != nullptr, model.count(k) == 0);
            if (step % every == 0) {
                ASSERT_NO_FATAL_FAILURE(checkOrder()) << "step " << step;
            }
        }
        // Keys past the last one are linked at once, without waiting.
        checkOrder();
        for (int i = 1000; i < 1500; ++i) {
            // Four-digit numbers rise as text, so each key is the new last one. U+FFFF tops the
            // four-byte piece only in UTF-16 units, FFFF against D83D; by bytes EF would sort
            // below F0.
            const std::string key = "\xEF\xBF\xBF" + std::to_string(i); // after every other text
            IndexedFrame f;
            f.value = Value(i);
            list.insert(KeyRef {true, 0, key}, std::move(f));
            model[Key(key)] = Value(i);
        }
        EXPECT_EQ(list.waiting(), 0u);
        checkOrder();
        EXPECT_GE(list.height(), 1);
        EXPECT_LE(list.height(), KeySkipList::maxHeight);
    }
}

TEST(KeySkipList, KeysLinkedOnSeveralThreadsStayInOrderThroughLaterChanges)
{
    // Enough waiting keys for the merge to rank and link them on several threads; removals and
    // single inserts afterwards search through every level that the threads linked.
    std::mt19937 rng(5);
    KeySkipList list;
    // std::map compares these strings by bytes, which is fine here because the keys are plain
    // ASCII.
    std::map<std::string, int> model;
    const auto put = [&](const std::string &key, int v) {
        IndexedFrame f;
        f.value = Value(v);
        list.insert(KeyRef {true, 0, key}, std::move(f));
        model[key] = v;
    };
    // Nothing reads the order during this loop, so the keys pile up. 300000 draws from a million
    // give about 259000 different keys, well above the 131072 required below.
    for (int i = 0; i < 300000; ++i)
        put("item:" + std::to_string(rng() % 1000000), i);
    ASSERT_GT(list.waiting(), size_t(1) << 17);
    // Walks list and model side by side. The check against end() comes before the iterator is
    // used, and the one after the loop catches a list that stops early.
    const auto expectModel = [&] {
        auto it = model.begin();
        for (auto *n = list.first(); n; n = KeySkipList::next(n), ++it) {
            ASSERT_NE(it, model.end());
            ASSERT_EQ(KeySkipList::keyOf(n).text, it->first);
            ASSERT_EQ(KeySkipList::frameOf(n).value, Value(it->second));
        }
        ASSERT_EQ(it, model.end());
        ASSERT_EQ(list.length(), model.size());
    };
    expectModel();
    // Odd steps remove and even ones put. Roughly a quarter of the drawn keys are stored, so both
    // hits and misses occur, and the negative values set the new puts apart.
    for (int i = 0; i < 2000; ++i) {
        const std::string key = "item:" + std::to_string(rng() % 1000000);
        if (i % 2) {
            ASSERT_EQ(list.remove(KeyRef {true, 0, key}).has_value(), model.erase(key) > 0);
        } else {
            put(key, -i);
        }
    }
    expectModel();
}

} // namespace
} // namespace tav::store
