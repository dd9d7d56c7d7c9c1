// The box against std::map: random puts, deletions, batches, compactions and reopens with fixed
// seeds, plus sequences kept as rows.
#include "store/box.h"
#include "store/zell.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace tav::store {
namespace {

// Gives the model the key order that the box's keys() and values() are compared with.
struct KeyLess
{
    bool operator()(const Key &a, const Key &b) const { return compareKeys(a, b) < 0; }
};
using Model = std::map<Key, Value, KeyLess>;

// Makes each change to the box and to a map in memory, so the two can be compared at any time. The
// map outlives every reopen and shows what the file should have kept.
class ModelRun
{
public:
    ModelRun()
    {
        zell_.initDatabase(dir_.path());
        open();
    }

    void put(const Key &k, const Value &v)
    {
        box_->put(k, v);
        model_[k] = v;
    }
    // Entries are applied in order, so the last value of a repeated key wins: a=1, b=2, a=3 leaves
    // a at 3.
    void putAll(const std::vector<std::pair<Key, Value>> &entries)
    {
        box_->putAll(entries);
        for (const auto &[k, v] : entries)
            model_[k] = v;
    }
    void remove(const Key &k)
    {
        box_->remove(k);
        model_.erase(k);
    }
    // Absent and repeated keys are allowed; erasing them again does nothing in the model, and the
    // box has to agree.
    void removeAll(const std::vector<Key> &keys)
    {
        box_->removeAll(keys);
        for (const auto &k : keys)
            model_.erase(k);
    }
    void compact()
    {
        box_->compact();
        EXPECT_EQ(box_->deadFrames(), 0u);
    }
    // The box is closed before its name is opened again, and open() then compares all of its
    // contents with the model.
    void reopen()
    {
        box_->close();
        open();
    }
    void checkKey(const Key &k) const
    {
        auto it = model_.find(k);
        // No generated value equals this text, so an absent key can be told from one that holds
        // null.
        const Value missing("<missing>");
        ASSERT_EQ(box_->get(k, missing), it == model_.end() ? missing : it->second)
            << keyToString(k);
    }
    void checkAll() const
    {
        std::vector<Key> keys;
        std::vector<Value> values;
        for (const auto &[k, v] : model_) {
            keys.push_back(k);
            values.push_back(v);
        }
        ASSERT_EQ(box_->keys(), keys);
        ASSERT_EQ(box_->values(), values);
        ASSERT_EQ(box_->length(), model_.size());
    }

private:
    // The constructor comes through here too, with an empty model, so a new box must start out
    // empty.
    void open()
    {
        box_ = zell_.openBox("model", ValueType::any());
        checkAll();
    }

    // Declared first and so destroyed last, after the box and the Zell that use the directory.
    test::TempDir dir_;
    Zell zell_;
    std::shared_ptr<Box> box_;
    Model model_;
};

// Only 41 keys, so random steps keep overwriting and deleting the same ones and dead frames build
// up.
std::vector<Key> keyPool()
{
    std::vector<Key> keys;
    for (uint32_t i = 0; i < 25; ++i)
        keys.emplace_back(std::in_place_index<0>, i * 7919u);
    // The largest value a 32-bit unsigned key can hold.
    keys.emplace_back(std::in_place_index<0>, 4294967295u);
    // Holds the empty text, characters of one to four bytes, texts that begin other texts such as
    // "id:1" and "id:10", and "0" beside the integer 0.
    const char *texts[] = {"", "a", "A", "ab", "b", "é", "\xEF\xBD\xA1", "\xF0\x9F\x98\x80", "id:1",
        "id:10", "id:2", "Z", "zz", "0"};
    for (const char *t : texts)
        keys.push_back(Key(std::string(t)));
    keys.push_back(Key(std::string(255, 'x')));
    return keys;
}

// Returns null, numbers, text, lists, a map, bytes or a date. Text and bytes may be empty, as
// their lengths start at 0.
Value randomValue(std::mt19937 &rng)
{
    switch (rng() % 10) {
    case 0:
        return Value();
    case 1:
        return Value(int64_t(rng() % 100000) - 50000);
    case 2:
        // Fractions such as 1/7 have no exact binary form, so digits lost on the way through the
        // file would show.
        return Value(double(rng() % 1000) / 7.0);
    case 3:
        return Value(rng() % 2 == 0);
    case 4:
        return Value(std::string(rng() % 40, char('a' + rng() % 26)));
    case 5:
        return Value::list({Value(int(rng() % 5)), Value("x"), Value()});
    case 6:
        return Value::map({{Value("k"), Value(int(rng() % 5))}});
    case 7:
        return Value::bytes(std::vector<uint8_t>(rng() % 300, uint8_t(rng())));
    case 8:
        return Value(ZellDateTime {int64_t(rng() % 1000000) * 1000, rng() % 2 == 0});
    default:
        return Value::intList({int64_t(rng() % 10), -1});
    }
}

TEST(BoxModel, RandomOperationsMatchAMap)
{
    const auto keys = keyPool();
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        ModelRun run;
        auto key = [&] { return keys[rng() % keys.size()]; };
        for (int step = 0; step < 1500; ++step) {
            // Of 100 draws, 50 put, 8 put a batch, 22 remove, 6 remove a batch, 1 compacts and 3
            // reopen. The last 10 change nothing and only check.
            const unsigned r = rng() % 100;
            // Drawn before the branch, so there is a key to check even after a compaction or a
            // reopen.
            Key touched = key();
            if (r < 50) {
                run.put(touched, randomValue(rng));
            } else if (r < 58) {
                std::vector<std::pair<Key, Value>> entries;
                const int n = 1 + int(rng() % 5);
                for (int i = 0; i < n; ++i)
                    entries.emplace_back(i == 0 ? touched : key(), randomValue(rng));
                run.putAll(entries);
            } else if (r < 80) {
                run.remove(touched);
            } else if (r < 86) {
                // Names one key twice, so its second removal meets a key that is already gone.
                run.removeAll({touched, key(), touched});
            } else if (r < 87) { // compactions sync the disk: keep them rare
                run.compact();
            } else if (r < 90) {
                run.reopen();
            }
            // Looks at one key per step; the full comparison every 50 steps finds damage to the
            // others.
            ASSERT_NO_FATAL_FAILURE(run.checkKey(touched)) << "step " << step;
            if (step % 50 == 0) {
                ASSERT_NO_FATAL_FAILURE(run.checkAll()) << "step " << step;
            }
        }
        run.reopen();
        run.checkAll();
    }
}

// Sequences worth keeping (hand-picked edges, and any counterexample the random runs find).
TEST(BoxModel, KeptSequences)
{
    using Step = std::function<void(ModelRun &)>;
    // The steps capture both keys by reference, so these must outlive the rows. One is text and
    // the other an integer.
    const Key a(std::string("a")), b(1u);
    const std::vector<std::pair<const char *, std::vector<Step>>> rows = {
        {"delete, compact to an empty file, reopen",
            {[&](ModelRun &m) { m.put(a, Value(1)); }, [&](ModelRun &m) { m.remove(a); },
                [&](ModelRun &m) { m.compact(); }, [&](ModelRun &m) { m.reopen(); }}},
        {"null value survives compaction and reopen",
            {[&](ModelRun &m) { m.put(a, Value()); }, [&](ModelRun &m) { m.put(b, Value(2)); },
                [&](ModelRun &m) { m.put(b, Value(3)); }, [&](ModelRun &m) { m.compact(); },
                [&](ModelRun &m) { m.reopen(); }}},
        {"write after compaction, then reopen",
            {[&](ModelRun &m) { m.put(a, Value(1)); }, [&](ModelRun &m) { m.put(a, Value(2)); },
                [&](ModelRun &m) { m.compact(); }, [&](ModelRun &m) { m.put(b, Value("x")); },
                [&](ModelRun &m) { m.remove(a); }, [&](ModelRun &m) { m.compact(); },
                [&](ModelRun &m) { m.reopen(); }}},
        {"batch with a repeated key",
            {[&](ModelRun &m) {
                 // Leaves a at 3 and b at 2; the removal that follows empties the box, and the
                 // reopen must find it empty.
                 m.putAll({{a, Value(1)}, {b, Value(2)}, {a, Value(3)}});
             },
                [&](ModelRun &m) {
                    m.removeAll({a, a, b});
                },
                [&](ModelRun &m) { m.reopen(); }}},
    };
    for (const auto &[name, steps] : rows) {
        SCOPED_TRACE(name);
        ModelRun run;
        for (const auto &step : steps) {
            step(run);
            // Compares everything after each step, so a failure points to the first step that went
            // wrong.
            ASSERT_NO_FATAL_FAILURE(run.checkAll());
        }
    }
}

} // namespace
} // namespace tav::store
