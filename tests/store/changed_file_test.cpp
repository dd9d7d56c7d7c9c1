// A box file changed behind the engine's back while the box is open (another program, a sync or
// backup tool, a failing disk): values not yet read are built from the file, and what the file
// holds then must give the right value or an error that says the box is damaged, never a wrong
// value or a signal. Writes, compactions and closes that find the file shorter than what was
// written fail instead of writing a hole or reporting success.
#include "store/box.h"
#include "store/file_watch.h"
#include "store/frame.h"
#include "store/type_adapter.h"
#include "store/value_reader.h"
#include "store/value_writer.h"
#include "store/zell.h"
#include "store/zell_error.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace tav::store {
namespace {

using test::readFile;
using test::TempDir;

struct Note
{
    std::string text;
    friend bool operator==(const Note &, const Note &) = default;
};

class NoteAdapter : public RecordAdapter<Note>
{
public:
    int typeId() const override { return 3; }
    Note readRecord(ValueReader &r) const override { return Note {r.readValue().asText()}; }
    void writeRecord(ValueWriter &w, const Note &n) const override { w.writeValue(n.text); }
};

using Model = std::map<Key, Value>;

// "" when `op` throws the error that says box `name` is damaged, else what happened instead.
std::string damageOf(const std::string &name, const std::function<void()> &op)
{
    try {
        op();
    } catch (const ZellError &e) {
        const std::string message = e.what();
        if (message.find("\"" + name + "\"") != std::string::npos
            && message.find("damaged") != std::string::npos)
            return "";
        return "ZellError: " + message;
    } catch (const std::exception &e) {
        return std::string("another error: ") + e.what();
    }
    return "no error";
}

// "" when `read` gives `expected` or throws the damage error of box `name`.
std::string rightOrDamaged(
    const std::string &name, const std::function<Value()> &read, const Value &expected)
{
    Value got;
    const std::string error = damageOf(name, [&] { got = read(); });
    if (error == "no error")
        return got == expected ? "" : "wrong value " + got.toString();
    return error;
}

// Where a frame's parts lie in the file.
struct FramePlace
{
    Key key;
    uint64_t offset;
    uint32_t length;
    uint32_t valueStart; // from the frame's first byte; == length - 4 for a deletion
    bool deleted;
};

struct BoxRecipe
{
    const char *name;
    std::vector<std::pair<Key, Value>> puts; // in order; repeated keys leave dead frames
    bool compacted; // compact() before the box is closed (the frames then lie in key order)
};

const std::vector<BoxRecipe> &recipes()
{
    static const std::vector<BoxRecipe> all = {
        {"texts",
            {{std::string("alpha"), Value("first")}, {std::string("beta"), Value("second value")},
                {std::string("gamma"), Value(std::string(300, 'g'))},
                {std::string("alpha"), Value("first again")}, {std::string("delta"), Value("d!")},
                {std::string("alpha"), Value("the last alpha")}},
            false},
        {"records",
            {{1u, Value::record(Note {"one"})}, {2u, Value::record(Note {"two"})},
                {3u, Value::record(Note {"three"})}, {2u, Value::record(Note {"two, later"})},
                {4u, Value::record(Note {std::string(90, 'n')})}},
            false},
        {"mixed",
            {{7u, Value::intList({1, 2, 3})},
                {std::string("map"), Value::map({{Value("k"), Value(2.5)}})},
                {std::string("bytes"), Value::bytes({1, 2, 3, 4, 5})}, {7u, Value::intList({4, 5})},
                {std::string("flag"), Value(true)}},
            true},
    };
    return all;
}

class ChangedFileTest : public testing::Test
{
protected:
    ChangedFileTest()
    {
        zell.registerAdapter(std::make_shared<NoteAdapter>());
        zell.initDatabase(dir.path());
    }

    std::string path(const std::string &name) const { return dir.file(name + ".zell"); }

    // Writes the box, closes it and opens it again: no value is built yet.
    std::shared_ptr<Box> written(const BoxRecipe &recipe)
    {
        auto box = zell.openBox(recipe.name, ValueType::any());
        for (const auto &[key, value] : recipe.puts)
            box->put(key, value);
        if (recipe.compacted) {
            box->put(std::string("~"), Value(0));
            box->remove(std::string("~"));
            box->compact();
            // One dead frame again, so that a compaction has something to do.
            const Key &first = recipe.puts.front().first;
            box->put(first, box->get(first));
        }
        box->close();
        return zell.openBox(recipe.name, ValueType::any());
    }

    // The frames of a file, and the content of its valid prefix.
    std::vector<FramePlace> framesOf(const std::vector<uint8_t> &bytes, Model *prefix = nullptr)
    {
        std::vector<FramePlace> places;
        parseFrames(bytes, zell.registry(), [&](Frame &&f) {
            const uint32_t keyBytes
                = f.key.index() == 0 ? 5 : 2 + uint32_t(std::get<1>(f.key).size());
            places.push_back({f.key, uint64_t(f.offset), *f.length, 4 + keyBytes, f.deleted});
            if (prefix && f.deleted)
                prefix->erase(f.key);
            else if (prefix)
                (*prefix)[f.key] = f.value;
        });
        return places;
    }

    Model modelOf(const BoxRecipe &recipe)
    {
        Model m;
        for (const auto &[key, value] : recipe.puts)
            m[key] = value;
        return m;
    }

    // Changes bytes of the file in place, as another program would, through a handle of its own.
    void overwrite(const std::string &file, const std::map<uint64_t, uint8_t> &bytes)
    {
        const int fd = ::open(file.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        for (const auto &[at, byte] : bytes)
            ASSERT_EQ(::pwrite(fd, &byte, 1, off_t(at)), 1);
        ::close(fd);
    }

    TempDir dir;
    Zell zell;
};

// ---- bytes changed under an open box

struct ByteChange
{
    const char *name;
    // The new bytes, by file offset, for the frame at `f` of the file `bytes`.
    std::function<std::map<uint64_t, uint8_t>(const FramePlace &f, const std::vector<uint8_t> &)>
        change;
};

const std::vector<ByteChange> &byteChanges()
{
    static const std::vector<ByteChange> all = {
        {"key length (or first key byte) raised",
            [](const FramePlace &f, const std::vector<uint8_t> &b) {
                return std::map<uint64_t, uint8_t> {{f.offset + 5, uint8_t(b[f.offset + 5] + 100)}};
            }},
        {"one value byte",
            [](const FramePlace &f, const std::vector<uint8_t> &b) {
                const uint64_t at = f.offset + (f.valueStart + f.length - 4) / 2;
                return std::map<uint64_t, uint8_t> {{at, uint8_t(b[at] ^ 0x01)}};
            }},
        {"type id",
            [](const FramePlace &f, const std::vector<uint8_t> &b) {
                const uint64_t at = f.offset + f.valueStart;
                return std::map<uint64_t, uint8_t> {{at, uint8_t(b[at] == 4 ? 5 : b[at] + 1)}};
            }},
        {"whole frame zeroed",
            [](const FramePlace &f, const std::vector<uint8_t> &) {
                std::map<uint64_t, uint8_t> zeros;
                for (uint64_t at = f.offset; at < f.offset + f.length; ++at)
                    zeros[at] = 0;
                return zeros;
            }},
        {"four bytes: length, key, value and checksum",
            [](const FramePlace &f, const std::vector<uint8_t> &b) {
                std::map<uint64_t, uint8_t> m;
                for (const uint64_t at :
                    {f.offset, f.offset + 5, f.offset + f.valueStart + 1, f.offset + f.length - 1})
                    m[at] = uint8_t(b[at] ^ 0x10);
                return m;
            }},
    };
    return all;
}

TEST_F(ChangedFileTest, ChangedBytesGiveTheRightValueOrTheDamageErrorNeverAWrongOne)
{
    for (const BoxRecipe &recipe : recipes()) {
        const Model model = modelOf(recipe);
        for (const ByteChange &change : byteChanges()) {
            // Every live frame in turn is the one changed.
            for (size_t target = 0;; ++target) {
                auto box = written(recipe);
                const auto clean = readFile(path(recipe.name));
                std::vector<FramePlace> live;
                for (const FramePlace &f : framesOf(clean)) {
                    const auto it = model.find(f.key);
                    if (!f.deleted && it != model.end()) {
                        // The last frame of a key is its live one.
                        std::erase_if(live, [&](const FramePlace &l) { return l.key == f.key; });
                        live.push_back(f);
                    }
                }
                if (target >= live.size()) {
                    box->close();
                    std::filesystem::remove(path(recipe.name));
                    break;
                }
                const FramePlace &hit = live[target];
                SCOPED_TRACE(std::string(recipe.name) + ", " + change.name + ", key "
                    + keyToString(hit.key));
                overwrite(path(recipe.name), change.change(hit, clean));
                const auto changed = readFile(path(recipe.name));

                EXPECT_EQ(damageOf(recipe.name, [&] { box->get(hit.key); }), "");
                for (const auto &[key, value] : model) {
                    EXPECT_TRUE(box->containsKey(key));
                    if (key != hit.key) {
                        EXPECT_EQ(box->get(key), value) << keyToString(key);
                    }
                }
                EXPECT_EQ(damageOf(recipe.name, [&] { box->values(); }), "");
                // A compaction copies no damage into a clean file: it fails, and leaves the
                // file as it is.
                ASSERT_GT(box->deadFrames(), 0u);
                EXPECT_EQ(damageOf(recipe.name, [&] { box->compact(); }), "");
                EXPECT_EQ(readFile(path(recipe.name)), changed);
                // The damage stays an error; the other keys stay readable.
                EXPECT_EQ(damageOf(recipe.name, [&] { box->get(hit.key); }), "");
                for (const auto &[key, value] : model) {
                    if (key != hit.key) {
                        EXPECT_EQ(box->get(key), value) << keyToString(key);
                    }
                }
                box->close();

                // The next open keeps the frames before the damaged one, as after a crash.
                Model prefix;
                framesOf(changed, &prefix);
                testing::internal::CaptureStdout();
                box = zell.openBox(recipe.name, ValueType::any());
                EXPECT_EQ(test::recoveryNotice(testing::internal::GetCapturedStdout()),
                    test::recoveryNotice(hit.offset, changed.size()));
                EXPECT_EQ(box->fileLength(), hit.offset);
                EXPECT_EQ(box->length(), prefix.size());
                for (const auto &[key, value] : prefix)
                    EXPECT_EQ(box->get(key), value) << keyToString(key);
                box->close();
                std::filesystem::remove(path(recipe.name));
            }
        }
    }
}

// A few bytes changed anywhere in the file, in many trials.
TEST_F(ChangedFileTest, RandomByteChangesNeverGiveAWrongValue)
{
    std::mt19937 random(4242);
    const BoxRecipe &recipe = recipes()[0];
    const Model model = modelOf(recipe);
    std::vector<Value> inOrder;
    for (const auto &[key, value] : model)
        inOrder.push_back(value);
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        auto box = written(recipe);
        const auto clean = readFile(path(recipe.name));
        std::map<uint64_t, uint8_t> change;
        const int count = 1 + int(random() % 4);
        for (int i = 0; i < count; ++i) {
            const uint64_t at = random() % clean.size();
            change[at] = uint8_t(clean[at] ^ (1 + random() % 255));
        }
        overwrite(path(recipe.name), change);

        for (const auto &[key, value] : model)
            EXPECT_EQ(rightOrDamaged(
                          recipe.name, [&, &key = key] { return box->get(key); }, value),
                "")
                << keyToString(key);
        std::vector<Value> values;
        const std::string error = damageOf(recipe.name, [&] { values = box->values(); });
        if (error == "no error") {
            EXPECT_EQ(values, inOrder);
        } else {
            EXPECT_EQ(error, "");
        }
        const std::string compacted = damageOf(recipe.name, [&] { box->compact(); });
        if (compacted == "no error") {
            // Only dead frames were hit: the copy holds every value as it was written.
            for (const auto &[key, value] : model)
                EXPECT_EQ(box->get(key), value);
        } else {
            EXPECT_EQ(compacted, "");
        }
        testing::internal::CaptureStdout();
        box->close();
        testing::internal::GetCapturedStdout();
        std::filesystem::remove(path(recipe.name));
    }
}

// ---- the file cut short under an open box

struct Shrink
{
    const char *name;
    // The new length for a file whose frames are `frames`.
    std::function<uint64_t(const std::vector<FramePlace> &frames, uint64_t length)> to;
};

TEST_F(ChangedFileTest, AFileCutShortGivesErrorsNotSignalsAndLosesNothingItStillHolds)
{
    const std::vector<Shrink> shrinks = {
        {"to nothing", [](const auto &, uint64_t) { return uint64_t(0); }},
        {"to half", [](const auto &, uint64_t length) { return length / 2; }},
        {"to a frame boundary", [](const auto &f, uint64_t) { return f[2].offset; }},
        {"inside a frame", [](const auto &f, uint64_t) { return f[3].offset + f[3].length / 2; }},
    };
    for (const BoxRecipe &recipe : recipes()) {
        for (const Shrink &shrink : shrinks) {
            SCOPED_TRACE(std::string(recipe.name) + ", cut " + shrink.name);
            Model model = modelOf(recipe);
            auto box = written(recipe);
            // One write after the open: its value is held in memory.
            box->put(std::string("late"), Value("written after the open"));
            model[std::string("late")] = Value("written after the open");
            const auto clean = readFile(path(recipe.name));
            const auto frames = framesOf(clean);
            const uint64_t length = shrink.to(frames, clean.size());
            ASSERT_EQ(::truncate(path(recipe.name).c_str(), off_t(length)), 0);
            // The frames wholly inside the shorter file, and what they hold.
            Model kept;
            framesOf({clean.begin(), clean.begin() + ptrdiff_t(length)}, &kept);

            std::map<Key, uint64_t> liveEnd; // where each key's last frame ends
            for (const FramePlace &f : frames)
                liveEnd[f.key] = f.offset + f.length;
            for (const auto &[key, value] : model) {
                // What memory or the file still holds reads back; the rest is damage.
                if (key == Key(std::string("late")) || liveEnd.at(key) <= length) {
                    EXPECT_EQ(box->get(key), value) << keyToString(key);
                } else {
                    EXPECT_EQ(damageOf(recipe.name, [&, &key = key] { box->get(key); }), "")
                        << keyToString(key);
                }
            }
            EXPECT_EQ(damageOf(recipe.name, [&] { box->values(); }), "");
            // Nothing is acknowledged that would not be there after the next open.
            EXPECT_EQ(damageOf(recipe.name,
                          [&] { box->put(std::string("after the cut"), Value("lost?")); }),
                "");
            EXPECT_FALSE(box->containsKey(std::string("after the cut")));
            EXPECT_EQ(readFile(path(recipe.name)).size(), length); // no hole written
            ASSERT_GT(box->deadFrames(), 0u);
            EXPECT_EQ(damageOf(recipe.name, [&] { box->compact(); }), "");
            EXPECT_EQ(readFile(path(recipe.name)).size(), length);
            EXPECT_EQ(damageOf(recipe.name, [&] { box->close(); }), "");
            EXPECT_FALSE(box->isOpen());

            testing::internal::CaptureStdout();
            box = zell.openBox(recipe.name, ValueType::any());
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(box->length(), kept.size());
            for (const auto &[key, value] : kept)
                EXPECT_EQ(box->get(key), value) << keyToString(key);
            box->close();
            std::filesystem::remove(path(recipe.name));
        }
    }
}

// Every value held in memory (written since the open), so that only the write path meets the
// shorter file: a put must not land behind a hole, where the next open would drop it.
TEST_F(ChangedFileTest, APutIntoAFileCutShortFailsInsteadOfLandingBehindAHole)
{
    const std::vector<Shrink> shrinks = {
        {"to a frame boundary", [](const auto &f, uint64_t) { return f[2].offset; }},
        {"inside a frame", [](const auto &f, uint64_t) { return f[2].offset + f[2].length / 2; }},
    };
    const BoxRecipe &recipe = recipes()[0];
    for (const Shrink &shrink : shrinks) {
        SCOPED_TRACE(shrink.name);
        auto box = zell.openBox(recipe.name, ValueType::any());
        for (const auto &[key, value] : recipe.puts)
            box->put(key, value);
        const auto clean = readFile(path(recipe.name));
        const uint64_t length = shrink.to(framesOf(clean), clean.size());
        ASSERT_EQ(::truncate(path(recipe.name).c_str(), off_t(length)), 0);
        Model kept;
        framesOf({clean.begin(), clean.begin() + ptrdiff_t(length)}, &kept);

        EXPECT_EQ(damageOf(recipe.name, [&] { box->put(std::string("new"), Value("lost?")); }), "");
        EXPECT_EQ(damageOf(recipe.name,
                      [&] {
                          box->putAll({{std::string("a"), Value(1)}, {std::string("b"), Value(2)}});
                      }),
            "");
        EXPECT_EQ(damageOf(recipe.name, [&] { box->remove(std::string("beta")); }), "");
        EXPECT_EQ(readFile(path(recipe.name)).size(), length);
        // The failed writes are undone in memory; what was there is still read from memory.
        EXPECT_FALSE(box->containsKey(std::string("new")));
        EXPECT_FALSE(box->containsKey(std::string("a")));
        EXPECT_EQ(box->get(std::string("beta")), Value("second value"));
        EXPECT_EQ(damageOf(recipe.name, [&] { box->compact(); }), "");
        EXPECT_EQ(damageOf(recipe.name, [&] { box->close(); }), "");

        testing::internal::CaptureStdout();
        box = zell.openBox(recipe.name, ValueType::any());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(box->length(), kept.size());
        for (const auto &[key, value] : kept)
            EXPECT_EQ(box->get(key), value) << keyToString(key);
        box->close();
        std::filesystem::remove(path(recipe.name));
    }
}

// A put finds the file as written without asking for its length while the box holds the file's
// lease: a cut, or another handle opened to cut it, breaks the lease before it happens, and the
// next put asks. Nothing here reads the file through a handle of its own before the cut (that
// would break the lease too), and the handle that cuts through is still open at the put, so no
// close is there for the watch to see.
TEST_F(ChangedFileTest, ACutWhileTheBoxHoldsTheLeaseIsHeardBeforeTheNextPut)
{
    struct Cut
    {
        const char *name;
        std::function<void(Box &box, const std::string &file, uint64_t length)> before; // the cut
        // Given the handle that cut (or -1), closed after the put.
        std::function<int(const std::string &file, uint64_t length)> cut;
    };
    const auto byPath = [](uint64_t to) {
        return [to](const std::string &file, uint64_t length) {
            EXPECT_EQ(::truncate(file.c_str(), off_t(std::min(to, length))), 0);
            return -1;
        };
    };
    const Cut cuts[] = {
        {"by its path to nothing", {}, byPath(0)},
        {"by its path to a few bytes", {}, byPath(7)},
        {"through a handle held open", {},
            [](const std::string &file, uint64_t length) {
                const int fd = ::open(file.c_str(), O_WRONLY);
                EXPECT_GE(fd, 0);
                EXPECT_EQ(::ftruncate(fd, off_t(length / 2)), 0);
                return fd;
            }},
        {"by its path after another program read it and many writes",
            [](Box &box, const std::string &file, uint64_t) {
                EXPECT_FALSE(readFile(file).empty());
                for (uint32_t i = 0; i < 1000; ++i)
                    box.put(i, Value(int64_t(i)));
            },
            byPath(7)},
    };
    const BoxRecipe &recipe = recipes()[0];
    for (const Cut &c : cuts) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path(recipe.name));
        auto box = zell.openBox(recipe.name, ValueType::any());
        for (const auto &[key, value] : recipe.puts)
            box->put(key, value);
        if (c.before)
            c.before(*box, path(recipe.name), box->fileLength());
        const uint64_t length = box->fileLength();
        const int handle = c.cut(path(recipe.name), length);
        const uint64_t cutTo = std::filesystem::file_size(path(recipe.name));
        ASSERT_LT(cutTo, length);

        EXPECT_EQ(damageOf(recipe.name, [&] { box->put(std::string("new"), Value("lost?")); }), "");
        EXPECT_FALSE(box->containsKey(std::string("new")));
        EXPECT_EQ(std::filesystem::file_size(path(recipe.name)), cutTo); // no hole written
        if (handle >= 0)
            ::close(handle);
        EXPECT_EQ(damageOf(recipe.name, [&] { box->close(); }), "");
    }
}

// ---- no write acknowledged that the next open would cut off

// Once the box has found damage, or learned that another program changed its file, every
// write fails with the damage error, until the box is opened again: before, the box went on
// acknowledging puts behind the damage, and the next open cut them off with it.
TEST_F(ChangedFileTest, AfterDamageOrAChangeByAnotherProgramTheBoxRefusesEveryWrite)
{
    struct Case
    {
        const char *name;
        // Changes the file (or makes the box find a change); `frames` are its frames as
        // written, `live` the frame of key "beta".
        std::function<void(Box &, const std::vector<FramePlace> &frames, const FramePlace &live)>
            change;
        bool refused;
        const char *says; // part of the damage message
    };
    const auto flip = [&](uint64_t at) {
        const auto bytes = readFile(path("texts"));
        overwrite(path("texts"), {{at, uint8_t(bytes[at] ^ 0x20)}});
    };
    const Case cases[] = {
        {"a byte changed in a live frame",
            [&](Box &, const auto &, const FramePlace &live) {
                flip(live.offset + live.length - 6);
            },
            true, "changed by another program"},
        {"a byte changed in a replaced frame",
            [&](Box &, const auto &frames, const FramePlace &) {
                flip(frames[0].offset + frames[0].length - 6); // the first "alpha"
            },
            true, "changed by another program"},
        {"cut and grown back to its length through a handle",
            [&](Box &, const auto &frames, const FramePlace &) {
                const uint64_t length = readFile(path("texts")).size();
                const int fd = ::open(path("texts").c_str(), O_WRONLY);
                ASSERT_GE(fd, 0);
                ASSERT_EQ(::ftruncate(fd, off_t(frames[2].offset)), 0);
                ASSERT_EQ(::ftruncate(fd, off_t(length)), 0);
                ::close(fd);
            },
            true, "changed by another program"},
        {"cut and grown back longer by its path",
            [&](Box &, const auto &frames, const FramePlace &) {
                const uint64_t length = readFile(path("texts")).size();
                ASSERT_EQ(::truncate(path("texts").c_str(), off_t(frames[2].offset)), 0);
                ASSERT_EQ(::truncate(path("texts").c_str(), off_t(length + 100)), 0);
            },
            true, "longer than the"},
        {"replaced by another file",
            [&](Box &, const auto &, const FramePlace &) {
                const std::string other = dir.file("other");
                test::writeFile(other, readFile(path("texts")));
                ASSERT_EQ(::rename(other.c_str(), path("texts").c_str()), 0);
            },
            true, "deleted or replaced by another program"},
        {"moved away",
            [&](Box &, const auto &, const FramePlace &) {
                ASSERT_EQ(::rename(path("texts").c_str(), dir.file("texts.moved").c_str()), 0);
            },
            true, "moved away or deleted"},
        {"damage found by a read",
            [&](Box &box, const auto &, const FramePlace &live) {
                flip(live.offset + live.length - 6);
                EXPECT_EQ(damageOf("texts", [&] { box.get(std::string("beta")); }), "");
            },
            true, "has changed since it was read"},
        {"damage found by a compaction",
            [&](Box &box, const auto &, const FramePlace &live) {
                flip(live.offset + live.length - 6);
                EXPECT_EQ(damageOf("texts", [&] { box.compact(); }), "");
            },
            true, "Could not compact box"},
        {"cut short, found by a put, then grown back",
            [&](Box &box, const auto &frames, const FramePlace &) {
                const uint64_t length = readFile(path("texts")).size();
                ASSERT_EQ(::truncate(path("texts").c_str(), off_t(frames[2].offset)), 0);
                EXPECT_EQ(damageOf("texts", [&] { box.put(std::string("x"), Value(1)); }), "");
                ASSERT_EQ(::truncate(path("texts").c_str(), off_t(length)), 0);
            },
            true, "shorter than the"},
        // What leaves the frames alone changes nothing.
        {"read by another program",
            [&](Box &, const auto &, const FramePlace &) {
                EXPECT_FALSE(readFile(path("texts")).empty());
            },
            false, ""},
        {"its mode changed",
            [&](Box &, const auto &, const FramePlace &) {
                ASSERT_EQ(::chmod(path("texts").c_str(), 0644), 0);
                ASSERT_EQ(::chmod(path("texts").c_str(), 0600), 0);
            },
            false, ""},
    };
    const BoxRecipe &recipe = recipes()[0];
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path(recipe.name));
        std::filesystem::remove(dir.file("texts.moved"));
        auto box = written(recipe);
        const auto frames = framesOf(readFile(path(recipe.name)));
        const auto beta = std::find_if(frames.begin(), frames.end(),
            [](const FramePlace &f) { return f.key == Key(std::string("beta")); });
        ASSERT_NE(beta, frames.end());
        c.change(*box, frames, *beta);
        WatchedFile::settle(); // the watch has taken in what was done to the file

        const auto refusal = [&](const std::function<void()> &write) {
            try {
                write();
            } catch (const ZellError &e) {
                return std::string(e.what());
            }
            return std::string();
        };
        const std::vector<std::function<void()>> writes = {
            [&] { box->put(std::string("new"), Value("acknowledged?")); },
            [&] {
                box->putAll({{std::string("a"), Value(1)}, {std::string("b"), Value(2)}});
            },
            [&] { box->remove(std::string("delta")); },
            [&] {
                box->removeAll({std::string("gamma"), std::string("delta")});
            },
        };
        for (const auto &write : writes) {
            const std::string error = refusal(write);
            if (!c.refused) {
                EXPECT_EQ(error, "");
                continue;
            }
            EXPECT_EQ(error.find("Box \"texts\" is damaged: "), 0u) << error;
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
            EXPECT_NE(
                error.find("It takes no more writes until it is opened again."), std::string::npos)
                << error;
        }
        if (c.refused) {
            // Nothing of the refused writes is applied in memory either.
            EXPECT_FALSE(box->containsKey(std::string("new")));
            EXPECT_FALSE(box->containsKey(std::string("a")));
            EXPECT_TRUE(box->containsKey(std::string("delta")));
        }
        try {
            box->close();
        } catch (const ZellError &) {
            // A file cut short says so at the close as well.
        }
        std::filesystem::remove(dir.file("texts.moved"));

        // Opened again, the box takes writes, and what it acknowledges stays.
        testing::internal::CaptureStdout();
        box = zell.openBox(recipe.name, ValueType::any());
        box->put(std::string("after"), Value("the open"));
        box->close();
        box = zell.openBox(recipe.name, ValueType::any());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(box->get(std::string("after")), Value("the open"));
        if (!c.refused) {
            EXPECT_EQ(box->get(std::string("new")), Value("acknowledged?"));
            EXPECT_FALSE(box->containsKey(std::string("delta")));
        }
        box->close();
    }
}

// A write queued before the damage was found fails when its turn comes, and is undone.
TEST_F(ChangedFileTest, AWriteQueuedBeforeTheDamageWasFoundFailsAtItsTurn)
{
    auto runner = std::make_shared<test::HeldRunner>();
    zell.setFileTaskRunner(runner);
    auto box = zell.openBox("texts", ValueType::any());
    box->put(std::string("alpha"), Value("first"));
    box->close();
    box = zell.openBox("texts", ValueType::any());
    runner->hold = {FileTaskRunner::Kind::Append};
    test::Outcome write;
    box->putAsync(std::string("beta"), Value("queued"), write.callback());
    EXPECT_EQ(box->get(std::string("beta")), Value("queued"));
    overwrite(path("texts"), {{8, uint8_t(readFile(path("texts"))[8] ^ 0x20)}});
    EXPECT_EQ(damageOf("texts", [&] { box->get(std::string("alpha")); }), "");
    runner->releaseNext();
    ASSERT_TRUE(write.failed());
    EXPECT_EQ(damageOf("texts", [&] { std::rethrow_exception(write.error); }), "");
    EXPECT_FALSE(box->containsKey(std::string("beta")));
    EXPECT_EQ(readFile(path("texts")).size(), box->fileLength());
    runner->hold.clear();
    box->close();
}

// ---- the lease

#ifdef __linux__
// The lease breaks, synchronously, when the file is cut by its path or opened through another
// handle; what the holder does through its own handle and what leaves the bytes alone keep it.
TEST(FileLeaseTest, BreaksBeforeAnotherHandleOrACutByPathAndOnlyThen)
{
    TempDir dir;
    const std::string file = dir.file("leased");
    struct Case
    {
        const char *name;
        std::function<void(int held)> act;
        bool keeps;
    };
    const Case cases[] = {
        {"cut by its path", [&](int) { EXPECT_EQ(::truncate(file.c_str(), 3), 0); }, false},
        {"opened for reading", [&](int) { EXPECT_FALSE(readFile(file).empty()); }, false},
        {"opened for writing",
            [&](int) {
                const int fd = ::open(file.c_str(), O_WRONLY);
                EXPECT_GE(fd, 0);
                ::close(fd);
            },
            false},
        {"its mode changed", [&](int) { EXPECT_EQ(::chmod(file.c_str(), 0644), 0); }, true},
        {"written and cut through the holder's handle",
            [&](int held) {
                EXPECT_EQ(::pwrite(held, "abc", 3, 10), 3);
                EXPECT_EQ(::ftruncate(held, 5), 0);
            },
            true},
    };
    {
        // Leases are a file system's to give (ext4 and tmpfs do; some container file systems
        // and a system with leases switched off do not): without them the box checks the
        // length before every write, which the box tests cover.
        test::writeFile(file, std::vector<uint8_t>(10, 'x'));
        const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        FileLease probe;
        const bool given = probe.take(fd);
        probe.forget();
        ::close(fd);
        if (!given)
            GTEST_SKIP() << "the temporary folder's file system gives no leases";
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(file, std::vector<uint8_t>(10, 'x'));
        const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        {
            FileLease lease;
            ASSERT_TRUE(lease.take(fd));
            EXPECT_TRUE(lease.held());
            c.act(fd);
            EXPECT_EQ(lease.held(), c.keeps);
        }
        ::close(fd);
    }

    // No lease while another handle is open on the file; once it is closed, the lease is had.
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    const int other = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_GE(other, 0);
    FileLease lease;
    EXPECT_FALSE(lease.take(fd));
    EXPECT_FALSE(lease.held());
    ::close(other);
    EXPECT_TRUE(lease.take(fd));
    EXPECT_TRUE(lease.held());
    lease.forget();
    EXPECT_FALSE(lease.held());

    // When another handler has taken the lease's signal since, its breaks would go unheard: no
    // lease is taken then.
    const int signal = SIGRTMAX - 6;
    struct sigaction ours = {};
    struct sigaction ignored = {};
    ignored.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(signal, &ignored, &ours), 0);
    EXPECT_FALSE(lease.take(fd));
    EXPECT_FALSE(lease.held());
    ASSERT_EQ(::sigaction(signal, &ours, nullptr), 0);
    EXPECT_TRUE(lease.take(fd));
    ::close(fd);
}
#endif

} // namespace
} // namespace tav::store
