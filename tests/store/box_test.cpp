#include "store/box.h"
#include "store/frame.h"
#include "store/key_index.h"
#include "store/type_adapter.h"
#include "store/value_reader.h"
#include "store/value_writer.h"
#include "store/zell.h"
#include "store/zell_error.h"

#include "test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace tav::store {
namespace {

using test::fileExists;
using test::HeldRunner;
using test::Outcome;
using test::readFile;
using test::TempDir;

struct Task
{
    std::string title;
    friend bool operator==(const Task &, const Task &) = default;
};

class TaskAdapter : public RecordAdapter<Task>
{
public:
    int typeId() const override { return 1; }
    Task readRecord(ValueReader &r) const override { return Task {r.readValue().asText()}; }
    void writeRecord(ValueWriter &w, const Task &t) const override { w.writeValue(t.title); }
};

class EngineTest : public testing::Test
{
protected:
    EngineTest()
    {
        zell.registerAdapter(std::make_shared<TaskAdapter>());
        zell.initDatabase(dir.path());
    }

    std::shared_ptr<Box> open(const std::string &name = "box")
    {
        return zell.openBox(name, ValueType::any());
    }
    // Frames of a box file, parsed on their own.
    std::vector<Frame> framesOf(const std::string &name)
    {
        const auto bytes = readFile(dir.file(name + ".zell"));
        std::vector<Frame> frames;
        EXPECT_EQ(parseFrames(bytes, zell.registry(), [&](Frame &&f) { frames.push_back(f); }), -1);
        return frames;
    }

    TempDir dir;
    Zell zell;
};

template <class F> std::string zellErrorOf(F &&f)
{
    try {
        f();
    } catch (const ZellError &e) {
        return e.what();
    }
    return "(no ZellError)";
}

TEST_F(EngineTest, OpeningCreatesTheFilesAndClosingDeletesOnlyTheLock)
{
    auto box = open("Tasks");
    EXPECT_EQ(box->name(), "tasks");
    EXPECT_EQ(zell.openBox("tasks", ValueType::any()), box);
    EXPECT_TRUE(zell.isBoxOpen("TASKS"));
    EXPECT_TRUE(fileExists(dir.file("tasks.zell")));
    EXPECT_TRUE(fileExists(dir.file("tasks.lock")));
    EXPECT_EQ(readFile(dir.file("tasks.zell")).size(), 0u);
    struct stat st;
    ASSERT_EQ(::stat(dir.file("tasks.zell").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    box->close();
    EXPECT_TRUE(fileExists(dir.file("tasks.zell")));
    EXPECT_FALSE(fileExists(dir.file("tasks.lock")));
    EXPECT_FALSE(zell.isBoxOpen("tasks"));
    box->close(); // twice is fine

    // A missing home directory is created with its parents.
    zell.initDatabase(dir.file("a/b/"));
    open("x")->close();
    EXPECT_TRUE(fileExists(dir.file("a/b/x.zell")));
}

TEST_F(EngineTest, ErrorsCarryTheirExactTexts)
{
    Zell fresh;
    EXPECT_EQ(zellErrorOf([&] { fresh.openBox("a", ValueType::any()); }),
        "You need to initialize Zell or provide a path to store the box.");
    EXPECT_EQ(zellErrorOf([&] { zell.lookupBox("nothing", ValueType::any()); }),
        "Box not found. Did you forget to call Zell.openBox()?");

    auto tasks = zell.openBox("Tasks", ValueType::of<Task>());
    EXPECT_EQ(zellErrorOf([&] { zell.lookupBox("tasks", ValueType::any()); }),
        "The box \"tasks\" is already open and of type Box<Task>.");
    EXPECT_EQ(zellErrorOf([&] { zell.openBox("TASKS", ValueType::any()); }),
        "The box \"tasks\" is already open and of type Box<Task>.");
    auto ui = open("ui_state");
    EXPECT_EQ(zellErrorOf([&] { zell.lookupBox("ui_state", ValueType::of<Task>()); }),
        "The box \"ui_state\" is already open and of type Box<any>.");
    EXPECT_EQ(zell.lookupBox("TASKS", ValueType::of<Task>()), tasks);

    zell.closeAllBoxes();
    const std::vector<std::function<void()>> afterClose = {
        [&] { tasks->get(1u); },
        [&] { tasks->put(1u, Value::record(Task {"x"})); },
        [&] { tasks->remove(1u); },
        [&] { tasks->values(); },
        [&] { tasks->length(); },
        [&] { tasks->isEmpty(); },
        [&] { tasks->putAll({}); },
        [&] { tasks->removeAll({}); },
        [&] { tasks->compact(); },
        [&] { ui->containsKey(std::string("a")); },
    };
    for (const auto &op : afterClose)
        EXPECT_EQ(zellErrorOf(op), "Box has already been closed.");
    EXPECT_EQ(zellErrorOf([&] { zell.lookupBox("tasks", ValueType::of<Task>()); }),
        "Box not found. Did you forget to call Zell.openBox()?");
    EXPECT_EQ(ZellError("x").toString(), "ZellError: x");
}

TEST_F(EngineTest, ReadsComeFromMemoryAndSurviveAReopen)
{
    auto box = open();
    box->put(std::string("null"), Value());
    box->put(1u, Value(2.5));
    box->put(std::string("list"), Value::list({Value(1), Value("a")}));
    box->put(std::string("task"), Value::record(Task {"write tests"}));
    box->putAll({{2u, Value("two")}, {3u, Value("three")}, {2u, Value("TWO")}});
    box->removeAll({3u, 99u});

    EXPECT_TRUE(box->get(std::string("null"), Value("default")).isNull());
    EXPECT_EQ(box->get(std::string("missing"), Value("default")), Value("default"));
    EXPECT_EQ(box->get(3u, Value("default")), Value("default"));
    const std::vector<Value> expected = {Value(2.5), Value("TWO"),
        Value::list({Value(1), Value("a")}), Value(), Value::record(Task {"write tests"})};
    EXPECT_EQ(box->values(), expected);
    EXPECT_EQ(box->length(), 5u);

    box->close();
    box = open();
    EXPECT_EQ(box->values(), expected);
    EXPECT_EQ(box->get(std::string("task")).asRecord<Task>()->title, "write tests");
    // putAll wrote one frame per distinct key; removeAll one for the stored key only.
    EXPECT_EQ(framesOf("box").size(), 4u + 2u + 1u);
}

TEST_F(EngineTest, WritesThatChangeNothingWriteNothing)
{
    auto box = open();
    box->put(1u, Value(1));
    const auto before = readFile(dir.file("box.zell"));
    box->removeAll({2u, 3u});
    box->remove(4u);
    box->putAll({});
    EXPECT_EQ(readFile(dir.file("box.zell")), before);
    EXPECT_EQ(box->deadFrames(), 0u);
}

TEST_F(EngineTest, RefusesKeysAndValuesThatWouldNotReadBack)
{
    auto box = open();
    box->put(std::string(255, 'k'), Value(1));
    EXPECT_THROW(box->put(std::string(256, 'k'), Value(1)), ZellError);
    EXPECT_THROW(box->put(std::string("\xC0"), Value(1)), FormatError);
    struct Unregistered
    {
    };
    EXPECT_THROW(box->put(1u, Value::record(Unregistered {})), ZellError);
    // Nothing of the refused writes reached memory or the file.
    EXPECT_EQ(box->length(), 1u);
    box->close();
    EXPECT_EQ(open()->length(), 1u);
}

// Every value a put accepts must read back at the next open, or the whole box would refuse to
// open; values the reader would refuse are refused by the put with the reader's error, before
// anything reaches memory or the file.
TEST_F(EngineTest, EveryAcceptedValueReadsBackAndEveryOtherIsRefusedUpFront)
{
    constexpr int64_t maxMs = 8'640'000'000'000'000;
    constexpr int64_t int64Max = std::numeric_limits<int64_t>::max();
    constexpr int64_t int64Min = std::numeric_limits<int64_t>::min();
    const double inf = std::numeric_limits<double>::infinity();
    const auto at = [](int64_t ms, bool utc = true) {
        return Value(ZellDateTime {ms * 1000, utc, false});
    };
    struct Accepted
    {
        const char *what;
        Value value;
        Value readBack; // null: the value itself
    };
    const Accepted accepted[] = {
        {"int64 minimum", Value(int64Min), {}},
        {"largest integer below 2^63", Value(int64Max - 1023), Value(int64Max - 1023)},
        {"rounds down to below 2^63", Value(int64Max - 513), Value(int64Max - 1023)},
        {"int list at the edges", Value::intList({int64Min, int64Max - 1023, 0}), {}},
        {"latest date-time", at(maxMs), {}},
        {"earliest date-time", at(-maxMs), {}},
        {"latest local date-time", Value(ZellDateTime {maxMs * 1000, false, true}), {}},
        {"earliest, sub-millisecond", Value(ZellDateTime {-maxMs * 1000 + 999, true, false}),
            at(-maxMs)},
        {"infinity", Value(inf), {}},
        {"minus infinity", Value(-inf), {}},
        {"double list with infinities", Value::doubleList({inf, -inf, 0.0}), {}},
    };
    struct Refused
    {
        const char *what;
        Value value;
        const char *message;
    };
    const char *const intRange = "Stored integer is not a finite number in the 64-bit range.";
    const char *const msRange = "Invalid value: millisecondsSinceEpoch";
    const Refused refused[] = {
        {"int64 maximum", Value(int64Max), intRange},
        {"2^63 - 512", Value(int64Max - 511), intRange},
        {"int64 maximum in an int list", Value::intList({1, int64Max}), intRange},
        {"int64 maximum inside a map", Value::map({{Value("order"), Value(int64Max)}}), intRange},
        {"int64 maximum inside a list", Value::list({Value("a"), Value(int64Max)}), intRange},
        {"a millisecond after the latest date-time", at(maxMs + 1), msRange},
        {"a millisecond before the earliest", at(-maxMs - 1), msRange},
        {"a local date-time beyond the range",
            Value(ZellDateTime {(maxMs + 1) * 1000, false, true}), msRange},
        {"half a millisecond before the earliest",
            Value(ZellDateTime {-maxMs * 1000 - 500, true, false}), msRange},
        {"the largest instant a date-time holds", Value(ZellDateTime {int64Max, true, false}),
            msRange},
    };

    auto box = open();
    uint32_t key = 0;
    for (const Accepted &c : accepted) {
        SCOPED_TRACE(c.what);
        box->put(key++, c.value);
    }
    // NaN compares unequal to itself: checked on its own.
    box->put(std::string("nan"), Value(std::nan("")));
    box->put(std::string("nan list"), Value::doubleList({std::nan(""), 1.0}));
    const auto fileBefore = readFile(dir.file("box.zell"));
    for (const Refused &c : refused) {
        SCOPED_TRACE(c.what);
        for (const bool batch : {false, true}) {
            try {
                if (batch)
                    box->putAll({{std::string("fine"), Value(1)}, {std::string("bad"), c.value}});
                else
                    box->put(std::string("bad"), c.value);
                ADD_FAILURE() << "accepted";
            } catch (const std::exception &e) {
                EXPECT_THAT(e.what(), testing::HasSubstr(c.message));
            }
        }
    }
    EXPECT_FALSE(box->containsKey(std::string("bad")));
    EXPECT_FALSE(box->containsKey(std::string("fine")));
    EXPECT_EQ(readFile(dir.file("box.zell")), fileBefore);

    box->close();
    box = open();
    key = 0;
    for (const Accepted &c : accepted) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(box->get(key++), c.readBack.isNull() ? c.value : c.readBack);
    }
    EXPECT_TRUE(std::isnan(box->get(std::string("nan")).asDouble()));
    const auto nanList = box->get(std::string("nan list")).asDoubleList();
    ASSERT_EQ(nanList.size(), 2u);
    EXPECT_TRUE(std::isnan(nanList[0]));
    EXPECT_EQ(box->length(), std::size(accepted) + 2);
}

TEST_F(EngineTest, ChangeEventsFollowWrites)
{
    auto box = open();
    std::vector<BoxChangeEvent> events;
    box->watch([&](const BoxChangeEvent &e) { events.push_back(e); });
    box->put(1u, Value("a"));
    box->remove(1u);
    box->remove(1u); // nothing to remove: no event
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (BoxChangeEvent {1u, Value("a"), false}));
    EXPECT_EQ(events[1], (BoxChangeEvent {1u, Value(), true}));
}

// ---- with file work held back

class HeldEngineTest : public EngineTest
{
protected:
    HeldEngineTest()
    {
        runner = std::make_shared<HeldRunner>();
        zell.setFileTaskRunner(runner);
    }
    std::shared_ptr<HeldRunner> runner;
};

TEST_F(HeldEngineTest, AWriteIsVisibleBeforeItsAppendFinishes)
{
    auto box = open();
    runner->hold = {FileTaskRunner::Kind::Append};
    Outcome outcome;
    box->putAsync(1u, Value("v"), outcome.callback());
    EXPECT_FALSE(outcome.finished);
    EXPECT_EQ(box->get(1u), Value("v"));
    EXPECT_EQ(readFile(dir.file("box.zell")).size(), 0u);
    runner->releaseNext();
    EXPECT_TRUE(outcome.succeeded());
    EXPECT_EQ(framesOf("box").size(), 1u);
}

TEST_F(HeldEngineTest, AFailedAppendIsUndoneAndReported)
{
    auto box = open();
    box->put(1u, Value("old"));
    runner->hold = {FileTaskRunner::Kind::Append};
    Outcome first, second;
    box->putAsync(1u, Value("A"), first.callback());
    box->putAsync(1u, Value("B"), second.callback());
    std::vector<BoxChangeEvent> events;
    box->watch([&](const BoxChangeEvent &e) { events.push_back(e); });
    runner->failNext();
    ASSERT_TRUE(first.failed());
    EXPECT_THROW(std::rethrow_exception(first.error), std::system_error);
    EXPECT_EQ(box->get(1u), Value("B")); // the later write's value stays
    EXPECT_TRUE(events.empty());
    runner->failNext();
    EXPECT_TRUE(second.failed());
    EXPECT_EQ(box->get(1u), Value("old"));
    EXPECT_EQ(events, (std::vector<BoxChangeEvent> {{1u, Value("old"), false}}));
    EXPECT_EQ(framesOf("box").size(), 1u);
}

TEST_F(HeldEngineTest, OverlappingOpensShareOneOpening)
{
    runner->hold = {FileTaskRunner::Kind::Open};
    std::shared_ptr<Box> a, b;
    std::exception_ptr mismatch;
    zell.openBoxAsync("Shared", ValueType::any(), [&](auto box, auto) { a = box; });
    zell.openBoxAsync("shared", ValueType::any(), [&](auto box, auto) { b = box; });
    zell.openBoxAsync("SHARED", ValueType::of<Task>(), [&](auto, auto e) { mismatch = e; });
    EXPECT_FALSE(zell.isBoxOpen("shared"));
    EXPECT_EQ(zellErrorOf([&] { zell.lookupBox("shared", ValueType::any()); }),
        "Box not found. Did you forget to call Zell.openBox()?");
    ASSERT_EQ(runner->held.size(), 1u);
    runner->releaseNext();
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(zell.isBoxOpen("shared"));
    EXPECT_EQ(zellErrorOf([&] { std::rethrow_exception(mismatch); }),
        "The box \"shared\" is already open and of type Box<any>.");
}

TEST_F(HeldEngineTest, AFailedOpeningLeavesNothingBehind)
{
    runner->hold = {FileTaskRunner::Kind::Open};
    std::exception_ptr e1, e2;
    zell.openBoxAsync("b", ValueType::any(), [&](auto, auto e) { e1 = e; });
    zell.openBoxAsync("b", ValueType::any(), [&](auto, auto e) { e2 = e; });
    runner->failNext(EIO);
    EXPECT_TRUE(e1);
    EXPECT_EQ(e1, e2);
    EXPECT_FALSE(zell.isBoxOpen("b"));
    runner->hold.clear();
    EXPECT_TRUE(open("b")->isOpen());
}

TEST_F(HeldEngineTest, CloseWaitsForQueuedWrites)
{
    auto box = open();
    runner->hold = {FileTaskRunner::Kind::Append, FileTaskRunner::Kind::Close};
    Outcome write, closed;
    box->putAsync(1u, Value(1), write.callback());
    box->closeAsync(closed.callback());
    EXPECT_EQ(zellErrorOf([&] { box->get(1u); }), "Box has already been closed.");
    EXPECT_FALSE(zell.isBoxOpen("box"));
    runner->releaseNext(); // the append
    EXPECT_TRUE(write.succeeded());
    EXPECT_TRUE(fileExists(dir.file("box.lock")));
    runner->releaseNext(); // the close
    EXPECT_TRUE(closed.succeeded());
    EXPECT_FALSE(fileExists(dir.file("box.lock")));
    runner->hold.clear();
    EXPECT_EQ(open()->get(1u), Value(1));
}

// ---- tail repair

struct TailCase
{
    const char *name;
    std::function<void(std::vector<uint8_t> &)> damage;
};

TEST_F(EngineTest, RepairsADamagedTailByCuttingItOff)
{
    {
        auto box = open();
        box->put(1u, Value("one"));
        box->put(2u, Value("two"));
        box->close();
    }
    const auto intact = readFile(dir.file("box.zell"));
    const std::vector<uint8_t> third = [&] {
        auto box = open();
        box->put(3u, Value("three"));
        box->close();
        auto all = readFile(dir.file("box.zell"));
        return std::vector<uint8_t>(all.begin() + intact.size(), all.end());
    }();
    const std::vector<TailCase> cases = {
        {"cut inside the length",
            [&](auto &b) { b.insert(b.end(), third.begin(), third.begin() + 2); }},
        {"cut inside the body",
            [&](auto &b) { b.insert(b.end(), third.begin(), third.begin() + 12); }},
        {"flipped checksum byte",
            [&](auto &b) {
                b.insert(b.end(), third.begin(), third.end());
                b.back() ^= 0x80;
            }},
        {"trailing garbage",
            [&](auto &b) {
                b.insert(b.end(), {0xDE, 0xAD, 0xBE, 0xEF, 0x01});
            }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = intact;
        c.damage(bytes);
        test::writeFile(dir.file("box.zell"), bytes);

        testing::internal::CaptureStdout();
        auto box = open();
        EXPECT_EQ(test::recoveryNotice(testing::internal::GetCapturedStdout()),
            test::recoveryNotice(intact.size(), bytes.size()));
        EXPECT_EQ(box->keys(), (std::vector<Key> {1u, 2u}));
        EXPECT_EQ(readFile(dir.file("box.zell")), intact);
        EXPECT_EQ(box->fileLength(), intact.size());

        // The next write lands right after the last whole frame.
        box->put(4u, Value("four"));
        box->close();
        EXPECT_EQ(open()->keys(), (std::vector<Key> {1u, 2u, 4u}));
        zell.closeAllBoxes();
    }
}

// The repair keeps what it cuts off: one flipped byte in the first frame cuts every frame, and
// those bytes go into a file of their own beside the box first, readable by the user alone,
// named with the time, and the notice says where.
TEST_F(EngineTest, TheDamagedEndThatARepairCutsOffIsKeptBesideTheBox)
{
    struct Case
    {
        const char *name;
        size_t frame; // the frame whose byte is flipped
    };
    const Case cases[] = {
        {"the first frame, live", 0},
        {"the first frame, replaced since", 1},
        {"the last frame", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
            std::filesystem::remove(entry.path());
        {
            auto box = open();
            box->put(1u, Value("one"));
            if (c.frame == 1)
                box->put(1u, Value("one again"));
            else
                box->put(2u, Value("two"));
            box->put(3u, Value("three"));
            box->put(4u, Value("four"));
            box->close();
        }
        auto bytes = readFile(dir.file("box.zell"));
        std::vector<uint64_t> offsets;
        parseFrames(bytes, zell.registry(), [&](Frame &&f) { offsets.push_back(f.offset); });
        ASSERT_EQ(offsets.size(), 4u);
        const uint64_t cut = c.frame == 1 ? offsets[0] : offsets[c.frame];
        bytes[cut + 9] ^= 0x01; // in the first frame for both first-frame cases
        test::writeFile(dir.file("box.zell"), bytes);

        testing::internal::CaptureStdout();
        auto box = open();
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(test::recoveryNotice(printed), test::recoveryNotice(cut, bytes.size()));
        EXPECT_EQ(box->fileLength(), cut);

        std::vector<std::filesystem::path> kept;
        for (const auto &entry : std::filesystem::directory_iterator(dir.path())) {
            if (entry.path().extension() == ".damaged")
                kept.push_back(entry.path());
        }
        ASSERT_EQ(kept.size(), 1u);
        // "box.<yyyyMMdd-HHmmss>.<microseconds>.damaged"
        EXPECT_THAT(kept[0].filename().string(),
            testing::MatchesRegex("box\\.[0-9]{8}-[0-9]{6}\\.[0-9]{6}\\.damaged"));
        EXPECT_NE(printed.find(" in " + kept[0].string() + ".\n"), std::string::npos) << printed;
        EXPECT_EQ(
            readFile(kept[0]), std::vector<uint8_t>(bytes.begin() + ptrdiff_t(cut), bytes.end()));
        struct stat st;
        ASSERT_EQ(::stat(kept[0].c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        // A second repair keeps its own copy next to the first.
        box->put(5u, Value("five"));
        box->close();
        auto again = readFile(dir.file("box.zell"));
        again.back() ^= 0x01;
        test::writeFile(dir.file("box.zell"), again);
        testing::internal::CaptureStdout();
        open()->close();
        testing::internal::GetCapturedStdout();
        size_t copies = 0;
        for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
            copies += entry.path().extension() == ".damaged";
        EXPECT_EQ(copies, 2u);
        EXPECT_EQ(
            readFile(kept[0]), std::vector<uint8_t>(bytes.begin() + ptrdiff_t(cut), bytes.end()));
    }
}

TEST_F(EngineTest, AnIntactFrameThatDoesNotDecodeKeepsTheBoxShut)
{
    {
        auto box = open();
        box->put(1u, Value::record(Task {"t"}));
        box->close();
    }
    const auto before = readFile(dir.file("box.zell"));
    Zell other; // knows no Task adapter
    other.initDatabase(dir.path());
    EXPECT_EQ(zellErrorOf([&] { other.openBox("box", ValueType::any()); }),
        "Cannot read, unknown typeId: 33. Did you forget to register an adapter?");
    EXPECT_FALSE(other.isBoxOpen("box"));
    EXPECT_FALSE(fileExists(dir.file("box.lock")));
    EXPECT_EQ(readFile(dir.file("box.zell")), before);
}

TEST_F(EngineTest, SettlesALeftoverCompactionFileAtOpen)
{
    test::writeFile(dir.file("gone.zellc"), {});
    {
        auto box = open("gone-source");
        box->put(1u, Value("kept"));
        box->close();
    }
    std::filesystem::rename(dir.file("gone-source.zell"), dir.file("gone.zellc"));
    testing::internal::CaptureStdout();
    auto restored = open("gone");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Restoring compacted file.\n");
    EXPECT_EQ(restored->get(1u), Value("kept"));
    EXPECT_FALSE(fileExists(dir.file("gone.zellc")));

    // Next to a box file, a compaction file is a copy cut short: it goes.
    open()->close();
    test::writeFile(dir.file("box.zellc"), {1, 2, 3});
    testing::internal::CaptureStdout();
    auto box = open();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(fileExists(dir.file("box.zellc")));
    EXPECT_TRUE(box->isEmpty());
}

// A second engine stands in for a second process: the lock is per open file, not per process.
TEST_F(EngineTest, AnOpenRefusedByTheLockTouchesNoFileOfTheBox)
{
    auto box = open();
    box->put(1u, Value("held"));
    // The holder is in the middle of a compaction: its copy lies next to the box file.
    test::writeFile(dir.file("box.zellc"), {1, 2, 3});
    const auto boxBefore = readFile(dir.file("box.zell"));

    Zell other;
    other.initDatabase(dir.path());
    EXPECT_THROW(other.openBox("box", ValueType::any()), std::system_error);
    EXPECT_FALSE(other.isBoxOpen("box"));
    EXPECT_EQ(readFile(dir.file("box.zellc")), (std::vector<uint8_t> {1, 2, 3}));
    EXPECT_EQ(readFile(dir.file("box.zell")), boxBefore);
    EXPECT_TRUE(fileExists(dir.file("box.lock")));

    // The same when the holder's box file is not there (yet): nothing is renamed or created.
    auto second = open("second");
    std::filesystem::rename(dir.file("second.zell"), dir.file("second.zellc"));
    EXPECT_THROW(other.openBox("second", ValueType::any()), std::system_error);
    EXPECT_FALSE(fileExists(dir.file("second.zell")));
    EXPECT_TRUE(fileExists(dir.file("second.zellc")));

    // Once the holder has closed, the other engine opens and settles the leftover itself.
    box->close();
    auto reopened = other.openBox("box", ValueType::any());
    EXPECT_EQ(reopened->get(1u), Value("held"));
    EXPECT_FALSE(fileExists(dir.file("box.zellc")));
}

TEST_F(EngineTest, AFailedCompactionIsTriedAgainAtTheNextThreshold)
{
    auto box = open();
    for (uint32_t k = 0; k < 100; ++k)
        box->put(k, Value(int(k)));
    // A directory where the copy goes makes the compaction fail.
    std::filesystem::create_directory(dir.file("box.zellc"));
    testing::internal::CaptureStdout();
    for (int i = 0; i < 61; ++i)
        box->put(0u, Value(i));
    EXPECT_THAT(testing::internal::GetCapturedStdout(), testing::HasSubstr("box.zellc"));
    ASSERT_TRUE(box->lastCompactionError());
    EXPECT_EQ(box->deadFrames(), 61u);
    std::filesystem::remove(dir.file("box.zellc"));

    // Not after every write from now on: only once another 61 frames have died.
    for (int i = 0; i < 60; ++i)
        box->put(1u, Value(i));
    EXPECT_EQ(box->deadFrames(), 121u);
    box->put(1u, Value("the 61st since"));
    EXPECT_EQ(box->deadFrames(), 0u);
    EXPECT_EQ(framesOf("box").size(), 100u);
    box->close();
    box = open();
    EXPECT_EQ(box->get(0u), Value(60));
    EXPECT_EQ(box->get(1u), Value("the 61st since"));
    EXPECT_EQ(box->get(99u), Value(99));
}

// The file is read in pieces of a few megabytes: frames that straddle two pieces, a frame
// larger than a piece, and damage in a later piece.
TEST_F(EngineTest, LoadsFilesLargerThanItsReadBuffer)
{
    std::vector<std::pair<Key, Value>> expected;
    {
        auto box = open();
        for (uint32_t i = 0; i < 3000; ++i) {
            Value v(std::string(1000 + i % 977, char('a' + i % 26)));
            box->put(i, v);
            expected.emplace_back(i, v);
        }
        Value huge = Value::bytes(std::vector<uint8_t>(9 << 20, 0x5A));
        box->put(std::string("huge"), huge);
        expected.emplace_back(std::string("huge"), huge);
        for (uint32_t i = 0; i < 3000; i += 7)
            box->remove(i);
        std::erase_if(expected,
            [](const auto &e) { return e.first.index() == 0 && std::get<0>(e.first) % 7 == 0; });
        box->put(std::string("last"), Value(1));
        expected.emplace_back(std::string("last"), Value(1));
        box->close();
    }
    auto check = [&](const std::shared_ptr<Box> &box, size_t count) {
        ASSERT_EQ(box->length(), count);
        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ(box->get(expected[i].first), expected[i].second) << i;
    };
    auto box = open();
    check(box, expected.size());
    box->close();

    // Cut the last frame in half: everything before it, across all pieces, stays.
    const auto size = std::filesystem::file_size(dir.file("box.zell"));
    std::filesystem::resize_file(dir.file("box.zell"), size - 7);
    testing::internal::CaptureStdout();
    box = open();
    EXPECT_EQ(test::recoveryNotice(testing::internal::GetCapturedStdout()),
        test::recoveryNotice(box->fileLength(), size - 7));
    check(box, expected.size() - 1);
    EXPECT_FALSE(box->containsKey(std::string("last")));
}

// Reading every value of a large box builds them all together, in file order: every value is
// the one written, in key order, and frames changed behind the box's back fail the read with the
// damage error of the first such frame in file order.
TEST_F(EngineTest, EveryValueOfALargeBoxReadsBackAndAChangedFrameFailsTheRead)
{
    constexpr uint32_t count = 20000;
    std::vector<Value> expected;
    {
        auto box = open();
        std::vector<std::pair<Key, Value>> batch;
        for (uint32_t i = 0; i < count; ++i) {
            // Written in another order than the keys', records and texts mixed.
            const uint32_t key = (i * 7919) % count;
            Value v = key % 3 == 0 ? Value::record(Task {"card " + std::to_string(key)})
                                   : Value("text " + std::to_string(key));
            batch.emplace_back(key, v);
        }
        box->putAll(std::move(batch));
        box->close();
    }
    for (uint32_t key = 0; key < count; ++key)
        expected.push_back(key % 3 == 0 ? Value::record(Task {"card " + std::to_string(key)})
                                        : Value("text " + std::to_string(key)));
    auto box = open();
    ASSERT_EQ(box->values(), expected);
    box->close();

    // Two frames changed, far apart in the file: the first one's error.
    const std::vector<Frame> frames = framesOf("box");
    ASSERT_EQ(frames.size(), count);
    auto bytes = readFile(dir.file("box.zell"));
    const auto flipTitle = [&](const Frame &f) { bytes[size_t(f.offset) + *f.length - 6] ^= 0x01; };
    box = open();
    flipTitle(frames[count - 10]);
    flipTitle(frames[count / 3]);
    test::writeFile(dir.file("box.zell"), bytes);
    const std::string key = keyToString(frames[count / 3].key);
    EXPECT_THAT(zellErrorOf([&] { (void)box->values(); }),
        testing::HasSubstr("the frame of key " + key + " at byte "
            + std::to_string(frames[count / 3].offset) + " has changed since it was read."));
}

// A large file is checked in pieces, several at a time; what counts is still the first frame in
// file order that is damaged (the tail from it is cut off) or does not decode (the box stays
// shut), wherever the other one lies.
TEST_F(EngineTest, ALargeFileEndsAtItsFirstBadFrameInFileOrder)
{
    constexpr size_t frames = 12000; // about 12 MB: three pieces and more
    constexpr size_t none = SIZE_MAX;
    struct Case
    {
        const char *what;
        size_t damaged; // a frame whose checksum no longer matches
        size_t undecodable; // an intact frame with a tag no adapter has
        bool opens;
    };
    const Case cases[] = {
        {"damage in the second piece, undecodable in the third", 5000, 10000, true},
        {"undecodable in the second piece, damage in the third", 10000, 5000, false},
        {"damage in the first piece", 100, 5000, true},
        {"only an undecodable frame, late", none, 11990, false},
        {"only damage, in the last frame", frames - 1, none, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ValueWriter w(zell.registry());
        std::vector<size_t> offsets;
        for (uint32_t i = 0; i < frames; ++i) {
            offsets.push_back(w.position());
            if (i == c.undecodable) {
                const size_t start = w.position();
                w.writeUint32(15);
                w.writeByte(0);
                w.writeUint32(i);
                w.writeByte(19);
                w.writeByte(0);
                w.writeUint32(crc32(w.bytes(), start, 11));
                continue;
            }
            const Value v(std::string(980 + i % 40, char('a' + i % 26)));
            writeFrame(w, Key(i), &v);
        }
        std::vector<uint8_t> bytes(w.bytes().begin(), w.bytes().end());
        if (c.damaged != none)
            bytes[offsets[c.damaged] + 12] ^= 0x01;
        test::writeFile(dir.file("large.zell"), bytes);

        testing::internal::CaptureStdout();
        if (!c.opens) {
            EXPECT_EQ(zellErrorOf([&] { open("large"); }),
                "Cannot read, unknown typeId: 19. Did you forget to register an adapter?");
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
            EXPECT_EQ(readFile(dir.file("large.zell")), bytes);
            continue;
        }
        auto box = open("large");
        const size_t kept = c.damaged;
        EXPECT_EQ(test::recoveryNotice(testing::internal::GetCapturedStdout()),
            test::recoveryNotice(offsets[kept], bytes.size()));
        EXPECT_EQ(box->length(), kept);
        EXPECT_EQ(box->fileLength(), offsets[kept]);
        EXPECT_EQ(std::filesystem::file_size(dir.file("large.zell")), offsets[kept]);
        for (const uint32_t i : {uint32_t(0), uint32_t(kept / 2), uint32_t(kept - 1)})
            EXPECT_EQ(box->get(i), Value(std::string(980 + i % 40, char('a' + i % 26)))) << i;
        EXPECT_EQ(box->values().size(), kept);
        box->close();
    }
}

// A large file written in random key order, with overwrites and deletions across its pieces,
// opens to what reading its frames one after another gives, in key order; so does the same file
// damaged in a middle piece or cut off inside its last frame, up to where it is cut back.
TEST_F(EngineTest, ALargeFileInRandomKeyOrderOpensToWhatItsFramesSay)
{
    constexpr size_t frames = 60000; // about 14 MB: several pieces
    constexpr size_t none = SIZE_MAX;
    struct Case
    {
        const char *what;
        size_t damaged; // a frame whose checksum no longer matches
        bool torn; // the last frame cut in half
    };
    const Case cases[] = {
        {"intact", none, false},
        {"damaged in a middle piece", 31000, false},
        {"torn tail", none, true},
    };
    std::mt19937 rng(3);
    ValueWriter w(zell.registry());
    std::vector<size_t> offsets;
    struct Written
    {
        Key key;
        std::optional<Value> value; // none: a deletion
    };
    std::vector<Written> written;
    for (size_t i = 0; i < frames; ++i) {
        const uint32_t n = rng() % 20000;
        Key key = n % 5 == 0 ? Key(n) : Key("item:" + std::to_string(n));
        offsets.push_back(w.position());
        if (rng() % 6 == 0) {
            writeFrame(w, key, nullptr);
            written.push_back({std::move(key), std::nullopt});
            continue;
        }
        const Value v(std::string(150 + i % 200, char('a' + i % 26)) + std::to_string(i));
        writeFrame(w, key, &v);
        written.push_back({std::move(key), v});
    }
    const std::vector<uint8_t> whole(w.bytes().begin(), w.bytes().end());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = whole;
        size_t kept = frames;
        if (c.damaged != none) {
            bytes[offsets[c.damaged] + 6] ^= 0x10; // in the key
            kept = c.damaged;
        }
        if (c.torn) {
            bytes.resize(bytes.size() - 9);
            kept = frames - 1;
        }
        test::writeFile(dir.file("large.zell"), bytes);
        std::map<Key, Value, std::function<bool(const Key &, const Key &)>> model(
            [](const Key &a, const Key &b) { return compareKeys(a, b) < 0; });
        for (size_t i = 0; i < kept; ++i) {
            if (written[i].value)
                model.insert_or_assign(written[i].key, *written[i].value);
            else
                model.erase(written[i].key);
        }

        testing::internal::CaptureStdout();
        auto box = open("large");
        EXPECT_EQ(test::recoveryNotice(testing::internal::GetCapturedStdout()),
            kept == frames ? "" : test::recoveryNotice(offsets[kept], bytes.size()));
        EXPECT_EQ(box->fileLength(), kept == frames ? whole.size() : offsets[kept]);
        ASSERT_EQ(box->length(), model.size());
        std::vector<Key> keys;
        std::vector<Value> values;
        for (const auto &[k, v] : model) {
            keys.push_back(k);
            values.push_back(v);
        }
        EXPECT_EQ(box->keys(), keys);
        EXPECT_EQ(box->values(), values);
        for (size_t i = 0; i < frames; i += 997)
            EXPECT_EQ(box->containsKey(written[i].key), model.count(written[i].key) > 0) << i;
        box->close();
    }
}

// ---- compaction

TEST_F(EngineTest, CompactsAtTheThresholdAndNotBefore)
{
    struct Row
    {
        const char *name;
        int liveKeys;
        int overwrites; // the last one makes deadFrames reach this number
        bool compacts;
    };
    const std::vector<Row> rows = {
        {"61 dead, 400 live (0.1525)", 400, 61, true},
        {"61 dead, 407 live (0.1499)", 407, 61, false},
        {"60 dead, 1 live", 1, 60, false},
        {"61 dead, 1 live", 1, 61, true},
    };
    EXPECT_FALSE(Box::compactionRule(0, 60));
    EXPECT_TRUE(Box::compactionRule(0, 61));
    for (size_t r = 0; r < rows.size(); ++r) {
        const Row &row = rows[r];
        SCOPED_TRACE(row.name);
        auto box = open("row" + std::to_string(r));
        for (int i = 0; i < row.liveKeys; ++i)
            box->put(uint32_t(i), Value(i));
        for (int i = 0; i < row.overwrites - 1; ++i)
            box->put(uint32_t(i % row.liveKeys), Value(-i));
        EXPECT_EQ(box->deadFrames(), uint64_t(row.overwrites - 1));
        box->put(0u, Value("last"));
        EXPECT_EQ(box->deadFrames(), row.compacts ? 0u : uint64_t(row.overwrites));
        EXPECT_EQ(framesOf(box->name()).size(),
            size_t(row.liveKeys + (row.compacts ? 0 : row.overwrites)));
        box->close();
    }
}

TEST_F(EngineTest, CompactionKeepsOneFramePerLiveKeyInFileOrder)
{
    auto box = open();
    box->put(std::string("z"), Value(1));
    box->put(std::string("a"), Value(2));
    box->put(std::string("m"), Value(3));
    box->put(std::string("a"), Value(4));
    box->remove(std::string("z"));
    box->compact();
    EXPECT_EQ(box->deadFrames(), 0u);
    const auto frames = framesOf("box");
    ASSERT_EQ(frames.size(), 2u);
    // In the order of their old offsets: "m" was written before the last "a".
    EXPECT_EQ(frames[0].key, Key(std::string("m")));
    EXPECT_EQ(frames[0].value, Value(3));
    EXPECT_EQ(frames[1].key, Key(std::string("a")));
    EXPECT_EQ(frames[1].value, Value(4));
    // Appends continue behind the copy, and the offsets match the new file.
    box->put(std::string("b"), Value(5));
    box->remove(std::string("m"));
    box->compact();
    box->close();
    box = open();
    EXPECT_EQ(box->values(), (std::vector<Value> {Value(4), Value(5)}));
    EXPECT_EQ(box->deadFrames(), 0u);
}

// A box large enough that compaction reads its file in several stretches on threads of their
// own and writes them one after another.
TEST_F(EngineTest, ALargeCompactionKeepsFileOrderAndFailsWholeOnADamagedFrame)
{
    auto box = open();
    box->setBackgroundCompactionFrom(std::numeric_limits<uint64_t>::max());
    std::mt19937 rng(43);
    std::map<uint32_t, int> model;
    std::map<uint32_t, uint64_t> lastWrite; // key -> sequence number of its live frame
    uint64_t sequence = 0;
    std::vector<std::pair<Key, Value>> batch;
    std::set<uint32_t> inBatch; // a key given twice in a batch is written at its first place
    const auto put = [&](uint32_t k, int v) {
        batch.emplace_back(Key(k), Value(v));
        model[k] = v;
        if (inBatch.insert(k).second)
            lastWrite[k] = sequence++;
    };
    const auto flush = [&] {
        box->putAll(std::move(batch));
        batch.clear();
        inBatch.clear();
    };
    std::vector<uint32_t> keys(150000);
    std::iota(keys.begin(), keys.end(), 0u);
    std::shuffle(keys.begin(), keys.end(), rng);
    for (size_t i = 0; i < keys.size() + 20000; ++i) {
        // Every key once in random order, then 20,000 overwrites.
        put(i < keys.size() ? keys[i] : keys[rng() % keys.size()], int(i));
        if (batch.size() == 1000)
            flush();
    }
    flush();
    const std::vector<Key> removed(keys.begin(), keys.begin() + 3000);
    box->removeAll(removed);
    for (size_t i = 0; i < 3000; ++i) {
        model.erase(keys[i]);
        lastWrite.erase(keys[i]);
    }
    put(keys[5000], -1); // after the compaction those writes called for: one dead frame
    flush();
    ASSERT_GT(box->deadFrames(), 0u);
    ASSERT_GT(model.size(), size_t(1) << 17);

    // A changed byte in a live frame late in the file fails the whole compaction: the file
    // stays as it was and every value stays readable.
    const std::vector<Frame> before = framesOf("box");
    std::map<uint32_t, size_t> liveAt; // key -> index of its last frame
    for (size_t i = 0; i < before.size(); ++i)
        liveAt[std::get<uint32_t>(before[i].key)] = i;
    size_t victim = before.size() * 7 / 8;
    while (before[victim].deleted || liveAt[std::get<uint32_t>(before[victim].key)] != victim)
        ++victim;
    const auto original = readFile(dir.file("box.zell"));
    auto changed = original;
    changed[size_t(before[victim].offset) + size_t(*before[victim].length) - 5] ^= 0x01;
    test::writeFile(dir.file("box.zell"), changed); // in place, under the open box
    EXPECT_THROW(box->compact(), ZellError);
    EXPECT_FALSE(fileExists(dir.file("box.zellc")));
    EXPECT_EQ(readFile(dir.file("box.zell")), changed);
    test::writeFile(dir.file("box.zell"), original);

    box->compact();
    EXPECT_EQ(box->deadFrames(), 0u);
    const auto frames = framesOf("box");
    ASSERT_EQ(frames.size(), model.size());
    // The live frames in the order they were written, one after another.
    uint64_t previous = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto k = std::get<uint32_t>(frames[i].key);
        ASSERT_TRUE(model.count(k)) << "key " << k;
        ASSERT_EQ(frames[i].value, Value(model[k])) << "key " << k;
        if (i > 0) {
            ASSERT_GT(lastWrite[k], previous) << "frame " << i;
        }
        previous = lastWrite[k];
    }
    // The index has the new places: writes go on behind the copy, and all reads back.
    const auto expectModel = [&] {
        ASSERT_EQ(box->length(), model.size());
        auto it = model.begin();
        for (const Value &v : box->values())
            ASSERT_EQ(v, Value((it++)->second));
    };
    box->put(keys[6000], Value(6000));
    model[keys[6000]] = 6000;
    box->close();
    box = open();
    box->setBackgroundCompactionFrom(std::numeric_limits<uint64_t>::max());
    expectModel();
    // Opened, the box knows its dead bytes from the file: that compaction keeps file order too,
    // and fails whole on a damaged frame as well.
    box->put(keys[7000], Value(7000));
    model[keys[7000]] = 7000;
    {
        const auto file = readFile(dir.file("box.zell"));
        const auto frames = framesOf("box");
        const Frame &last = frames[frames.size() - 2]; // keys[6000], live
        auto damaged = file;
        damaged[size_t(last.offset) + 6] ^= 0x40;
        test::writeFile(dir.file("box.zell"), damaged);
        EXPECT_THROW(box->compact(), ZellError);
        EXPECT_EQ(readFile(dir.file("box.zell")), damaged);
        test::writeFile(dir.file("box.zell"), file);
        box->close();
        box = open();
    }
    box->compact();
    const auto again = framesOf("box");
    ASSERT_EQ(again.size(), model.size());
    EXPECT_EQ(again.back().key, Key(keys[7000]));
    EXPECT_EQ(again[again.size() - 2].key, Key(keys[6000]));
    expectModel();
    box->close();
    box = open();
    expectModel();
}

TEST_F(HeldEngineTest, APutDuringACompactionLandsBehindTheCopy)
{
    auto box = open();
    for (uint32_t i = 0; i < 10; ++i)
        box->put(i, Value(int(i)));
    for (uint32_t i = 0; i < 5; ++i)
        box->put(i, Value(int(i) + 100));
    runner->hold = {FileTaskRunner::Kind::Compact};
    Outcome compacted;
    box->compactAsync(compacted.callback());
    Outcome put;
    box->putAsync(42u, Value("late"), put.callback());
    EXPECT_EQ(box->get(42u), Value("late"));
    EXPECT_FALSE(put.finished);
    // The copy waits for the pending put, whose append goes first; then it runs again.
    runner->releaseNext();
    EXPECT_TRUE(put.succeeded());
    EXPECT_FALSE(compacted.finished);
    runner->releaseNext();
    EXPECT_TRUE(compacted.succeeded());
    EXPECT_EQ(box->deadFrames(), 0u);
    const auto frames = framesOf("box");
    ASSERT_EQ(frames.size(), 11u);
    EXPECT_EQ(frames.back().key, Key(42u));
}

// A write pending while a compaction comes up must find what it replaced still on disk when
// its append fails, also after a reopen.
TEST_F(HeldEngineTest, ARolledBackWriteKeepsItsOldValueAcrossACompaction)
{
    auto box = open();
    for (uint32_t i = 0; i < 400; ++i)
        box->put(i, Value(int(i)));
    for (uint32_t i = 0; i < 60; ++i)
        box->put(i, Value(int(i) + 1000));
    ASSERT_EQ(box->deadFrames(), 60u);

    runner->hold = {FileTaskRunner::Kind::Append, FileTaskRunner::Kind::Compact};
    Outcome trigger, doomed;
    box->putAsync(100u, Value("61st dead frame"), trigger.callback());
    runner->releaseNext(); // its append; the compaction it calls for is queued and held
    ASSERT_EQ(runner->nextKind(), FileTaskRunner::Kind::Compact);
    box->putAsync(200u, Value("doomed"), doomed.callback()); // applied, append behind it
    runner->releaseNext(); // the compaction finds a write pending and waits for it
    ASSERT_EQ(runner->nextKind(), FileTaskRunner::Kind::Append);
    runner->failNext();
    EXPECT_TRUE(doomed.failed());
    EXPECT_EQ(box->get(200u), Value(200));
    EXPECT_FALSE(trigger.finished); // a write completes after the compaction it calls for
    runner->releaseAll(); // the compaction, now with nothing pending
    EXPECT_TRUE(trigger.succeeded());
    EXPECT_EQ(box->deadFrames(), 0u);
    EXPECT_EQ(framesOf("box").size(), 400u);

    runner->hold.clear();
    box->close();
    box = open();
    EXPECT_EQ(box->get(200u), Value(200));
    EXPECT_EQ(box->get(100u), Value("61st dead frame"));
    EXPECT_EQ(box->length(), 400u);
}

TEST_F(HeldEngineTest, AFailedCompactionDoesNotFailTheWriteThatTriggeredIt)
{
    auto box = open();
    box->put(1u, Value(0));
    for (int i = 1; i <= 60; ++i)
        box->put(1u, Value(i));
    runner->hold = {FileTaskRunner::Kind::Compact};
    Outcome write;
    testing::internal::CaptureStdout();
    box->putAsync(1u, Value("61"), write.callback());
    runner->failNext();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(write.succeeded());
    EXPECT_EQ(out, "Could not write: No space left on device\n");
    EXPECT_TRUE(box->lastCompactionError());
    // No further compaction while the box stays open.
    box->put(1u, Value("62"));
    EXPECT_TRUE(runner->held.empty());
    EXPECT_EQ(box->deadFrames(), 62u);
    runner->hold.clear();
    box->close();
    EXPECT_EQ(open()->get(1u), Value("62"));
}

TEST_F(HeldEngineTest, AFileShorterThanItsFramesFailsTheCompactionNotTheWrite)
{
    auto box = open();
    box->put(2u, Value(std::string(100, 'y')));
    for (int i = 0; i < 61; ++i)
        box->put(1u, Value(std::string(100, 'x')));
    ASSERT_EQ(box->deadFrames(), 60u);
    runner->hold = {FileTaskRunner::Kind::Compact};
    Outcome write;
    box->putAsync(1u, Value("still written"), write.callback());
    // Somebody cuts the file behind the engine's back before the compaction gets to it.
    ASSERT_EQ(::truncate(box->path().c_str(), 50), 0);
    testing::internal::CaptureStdout();
    runner->releaseNext();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
        "ZellError: Box \"box\" is damaged: Could not compact box: Unexpected EOF.\n");
    EXPECT_TRUE(write.succeeded());
    EXPECT_EQ(box->get(1u), Value("still written"));
    EXPECT_TRUE(box->lastCompactionError());
}

} // namespace
} // namespace tav::store
