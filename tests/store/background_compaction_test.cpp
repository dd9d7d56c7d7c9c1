// Compaction on a helper thread: writes and reads go on while the copy is made, the copy takes
// the writes made meanwhile (a writer killed during copies: process_test.cpp).
#include "store/box.h"
#include "store/frame.h"
#include "store/value_writer.h"
#include "store/zell.h"
#include "store/zell_error.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <future>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <unistd.h>

namespace tav::store {
namespace {

using test::fileExists;
using test::readFile;
using test::TempDir;

class BackgroundCompactionTest : public testing::Test
{
protected:
    BackgroundCompactionTest() { zell.initDatabase(dir.path()); }

    std::shared_ptr<Box> open()
    {
        auto box = zell.openBox("box", ValueType::any());
        box->setBackgroundCompactionFrom(0); // every compaction takes the helper thread
        return box;
    }
    // Holds every copy until release() (or the fixture's end).
    void holdCopies(Box &box)
    {
        box.setCompactionGate([future = released.get_future().share()] { future.wait(); });
    }
    void release()
    {
        if (!isReleased) {
            released.set_value();
            isReleased = true;
        }
    }
    ~BackgroundCompactionTest() override { release(); }

    void expectModel(Box &box)
    {
        ASSERT_EQ(box.length(), model.size());
        for (const auto &[k, v] : model)
            ASSERT_EQ(box.get(k), Value(v)) << "key " << k;
    }
    size_t framesInFile()
    {
        size_t n = 0;
        EXPECT_EQ(
            parseFrames(readFile(dir.file("box.zell")), zell.registry(), [&](Frame &&) { ++n; }),
            -1);
        return n;
    }
    void put(Box &box, uint32_t key, const std::string &value)
    {
        box.put(key, Value(value));
        model[key] = value;
    }
    void remove(Box &box, uint32_t key)
    {
        box.remove(key);
        model.erase(key);
    }
    // Fills 200 keys, then overwrites until the 61st dead frame starts a copy, which is held;
    // more writes of every kind follow while it is held.
    void writeAroundAHeldCopy(Box &box)
    {
        for (uint32_t k = 0; k < 200; ++k)
            put(box, k, "first " + std::to_string(k));
        for (uint32_t k = 0; k < 61; ++k)
            put(box, k, "second " + std::to_string(k));
        ASSERT_TRUE(box.compactionRunning());
        for (uint32_t k = 0; k < 40; ++k)
            put(box, k, "third " + std::to_string(k)); // frames the copy holds die
        for (uint32_t k = 150; k < 170; ++k)
            remove(box, k); // live in the copy, removed after it
        for (uint32_t k = 300; k < 320; ++k)
            put(box, k, std::string(k, 'n')); // new keys behind the copy
        for (uint32_t k = 300; k < 310; ++k)
            remove(box, k); // and some of them gone again
        EXPECT_TRUE(box.compactionRunning()); // no write waited for the copy
    }

    TempDir dir;
    Zell zell;
    std::promise<void> released;
    bool isReleased = false;
    std::map<uint32_t, std::string> model;
};

TEST_F(BackgroundCompactionTest, WritesDuringTheCopyLandBehindIt)
{
    struct Case
    {
        const char *name;
        bool finishByClose; // else by compact(), which then compacts what died meanwhile
    };
    for (const Case c : {Case {"finished by close", true}, Case {"finished by compact", false}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir.file("box.zell"));
        model.clear();
        released = std::promise<void>();
        isReleased = false;
        auto box = open();
        holdCopies(*box);
        writeAroundAHeldCopy(*box);
        expectModel(*box); // reads see every change while the copy is held
        EXPECT_TRUE(fileExists(dir.file("box.zellc")));
        release();
        if (c.finishByClose) {
            box->close();
            // The frames live when the copy began (200), then every frame appended since:
            // 40 + 20 deletions + 20 + 10 deletions.
            EXPECT_EQ(framesInFile(), size_t(200 + 40 + 20 + 20 + 10));
        } else {
            box->compact();
            EXPECT_FALSE(box->compactionRunning());
            EXPECT_EQ(box->deadFrames(), 0u);
            EXPECT_EQ(framesInFile(), model.size());
            // Appends go on behind the new file, at the offsets the index holds.
            put(*box, 5, "after");
            remove(*box, 199);
            box->compact();
            expectModel(*box);
            box->close();
            EXPECT_EQ(framesInFile(), model.size());
        }
        EXPECT_FALSE(fileExists(dir.file("box.zellc")));
        auto reopened = open();
        expectModel(*reopened);
        reopened->close();
    }
}

TEST_F(BackgroundCompactionTest, ManyCopiesRacingTheWritesKeepEveryWrite)
{
    // No copy is held: copies finish at whatever write comes after them.
    auto box = open();
    std::mt19937 random(7);
    for (int i = 0; i < 30000; ++i) {
        const uint32_t key = random() % 1500;
        if (random() % 10 == 0)
            remove(*box, key);
        else
            put(*box, key, std::to_string(i) + std::string(random() % 200, 'x'));
        if (i % 5000 == 0)
            expectModel(*box);
    }
    expectModel(*box);
    box->close();
    auto reopened = open();
    expectModel(*reopened);
    reopened->close();
}

TEST_F(BackgroundCompactionTest, ALargeIndexGetsItsNewOffsetsOnSeveralThreads)
{
    // Enough keys for the offsets to be moved in parts, some of them written during the copy.
    auto box = open();
    holdCopies(*box);
    const uint32_t keys = 200000;
    for (uint32_t k = 0; k < keys; ++k)
        put(*box, k, std::to_string(k));
    for (uint32_t k = 0; k < keys / 5 * 2; k += 2)
        put(*box, k, "again " + std::to_string(k));
    ASSERT_TRUE(box->compactionRunning());
    for (uint32_t k = 1; k < keys / 5 * 2; k += 2)
        remove(*box, k);
    release();
    box->compact();
    box->close();
    EXPECT_EQ(framesInFile(), model.size());
    auto reopened = open();
    expectModel(*reopened);
    reopened->close();
}

TEST_F(BackgroundCompactionTest, AFailedCopyLeavesTheBoxFileAndIsTriedAgain)
{
    auto box = open();
    // The copy is taken away before it can be renamed into place.
    box->setCompactionGate([this, future = released.get_future().share()] {
        std::filesystem::remove(dir.file("box.zellc"));
        future.wait();
    });
    testing::internal::CaptureStdout();
    writeAroundAHeldCopy(*box);
    release();
    box->close(); // waits for the copy, which fails at the rename
    EXPECT_NE(testing::internal::GetCapturedStdout().find("box.zellc"), std::string::npos);
    EXPECT_TRUE(box->lastCompactionError());
    EXPECT_FALSE(fileExists(dir.file("box.zellc")));

    // The box file is whole; the next compaction drops every dead frame, including those the
    // failed copy had taken.
    box = open();
    expectModel(*box);
    box->compact();
    EXPECT_EQ(box->deadFrames(), 0u);
    expectModel(*box);
    box->close();
    EXPECT_EQ(framesInFile(), model.size());
}

// A frame changed in the file behind the engine's back: the copy checks every frame it takes,
// fails, and leaves the box file as it is; the next open cuts the file at that frame.
TEST_F(BackgroundCompactionTest, ACopyThatMeetsAChangedFrameFailsAndKeepsTheBoxFile)
{
    auto box = open();
    for (uint32_t k = 0; k < 200; ++k)
        put(*box, k, "first " + std::to_string(k));
    uint64_t changedAt = 0;
    parseFrames(readFile(dir.file("box.zell")), zell.registry(), [&](Frame &&f) {
        if (f.key == Key(150u))
            changedAt = uint64_t(f.offset);
    });
    ASSERT_GT(changedAt, 0u);
    // The copy starts, and waits, before the frame is changed: the writes that start it are
    // acknowledged before anything happened to the file.
    holdCopies(*box);
    testing::internal::CaptureStdout();
    for (uint32_t k = 0; k < 61; ++k)
        put(*box, k, "second " + std::to_string(k));
    ASSERT_TRUE(box->compactionRunning());
    const int fd = ::open(dir.file("box.zell").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const uint8_t byte = 'F'; // "first 150" becomes "First 150"
    ASSERT_EQ(::pwrite(fd, &byte, 1, off_t(changedAt + 4 + 5 + 1 + 4)), 1);
    ::close(fd);
    release();
    std::string error;
    try {
        box->compact(); // waits for the copy
    } catch (const ZellError &e) {
        error = e.what();
    }
    testing::internal::GetCapturedStdout();
    EXPECT_NE(error.find("\"box\" is damaged"), std::string::npos) << error;
    EXPECT_FALSE(fileExists(dir.file("box.zellc")));
    EXPECT_EQ(readFile(dir.file("box.zell")).size(), box->fileLength());
    expectModel(*box); // every value is held in memory
    box->close();

    testing::internal::CaptureStdout();
    const uint64_t length = readFile(dir.file("box.zell")).size();
    box = open();
    EXPECT_EQ(test::recoveryNotice(testing::internal::GetCapturedStdout()),
        test::recoveryNotice(changedAt, length));
    EXPECT_EQ(box->fileLength(), changedAt);
    EXPECT_EQ(box->length(), 150u);
    box->close();
}

TEST_F(BackgroundCompactionTest, ValuesNotYetReadAfterAnOpenSurviveEveryCompaction)
{
    // An open builds no value: each is read from the box file when first asked for. A
    // compaction moves those frames into its copy, and they must be read from there after it.
    struct Case
    {
        const char *name;
        bool onHelperThread;
    };
    for (const Case c :
        {Case {"copied on the helper thread", true}, Case {"copied inline", false}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir.file("box.zell"));
        model.clear();
        auto box = open();
        for (uint32_t k = 0; k < 3000; ++k)
            put(*box, k, "first " + std::to_string(k) + std::string(k % 90, '+'));
        box->close();

        box = zell.openBox("box", ValueType::any());
        box->setBackgroundCompactionFrom(c.onHelperThread ? 0 : UINT64_MAX);
        // The copy waits until the writes below are made: left to run, it may be done (and put
        // in place by the next write) before them.
        released = std::promise<void>();
        isReleased = false;
        holdCopies(*box);
        // Enough removals for a compaction to start; the rest of the keys stay unread.
        for (uint32_t k = 0; k < 3000; k += 7)
            remove(*box, k);
        EXPECT_EQ(box->compactionRunning(), c.onHelperThread);
        put(*box, 1, "after the copy began");
        release();
        box->compact();
        EXPECT_EQ(box->deadFrames(), 0u);
        put(*box, 2, "after the copy");
        expectModel(*box);
        box->close();
        auto reopened = open();
        expectModel(*reopened);
        reopened->close();
    }
}

// A box opened from its file knows where every dead frame lies, and its compaction copies the
// file without those ranges, reading it a large window at a time over dead and live frames
// alike. Files with few dead frames and with thousands of them, frames running across the
// windows' edges, and a dead frame changed behind the engine's back after the open (skipped:
// nothing of it reaches the copy, and it fails nothing).
TEST_F(BackgroundCompactionTest, ACopyOfAnOpenedFileKeepsExactlyItsLiveFramesInFileOrder)
{
    struct Case
    {
        const char *name;
        uint32_t keys;
        bool damageADeadFrame;
    };
    const Case cases[] = {
        {"a few hundred dead frames", 300, false},
        {"thousands of dead frames", 6000, false},
        {"thousands of dead frames, one of them changed", 6000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir.file("box.zell"));
        model.clear();
        // Every key twice in random order (the first frame of each dies), every ninth key
        // deleted at the end; values of 20 to 400 bytes.
        std::mt19937 random(c.keys);
        std::vector<uint32_t> order(c.keys);
        std::iota(order.begin(), order.end(), 0u);
        ValueWriter w(zell.registry());
        struct Written
        {
            uint64_t offset;
            uint32_t key;
            std::optional<std::string> value; // none: a deletion
        };
        std::vector<Written> written;
        std::map<uint32_t, size_t> last; // key -> its last frame in `written`
        const auto write = [&](uint32_t key, std::optional<std::string> value) {
            written.push_back({w.position(), key, value});
            last[key] = written.size() - 1;
            if (value) {
                const Value v(*value);
                writeFrame(w, Key(key), &v);
            } else {
                writeFrame(w, Key(key), nullptr);
            }
        };
        for (int round = 0; round < 2; ++round) {
            std::shuffle(order.begin(), order.end(), random);
            for (const uint32_t key : order) {
                write(key,
                    std::to_string(round) + ":" + std::to_string(key)
                        + std::string(20 + random() % 380, char('a' + key % 26)));
            }
        }
        for (uint32_t key = 0; key < c.keys; key += 9)
            write(key, std::nullopt);
        std::vector<const Written *> live;
        for (size_t i = 0; i < written.size(); ++i) {
            if (written[i].value && last[written[i].key] == i) {
                live.push_back(&written[i]);
                model[written[i].key] = *written[i].value;
            }
        }
        const std::vector<uint8_t> bytes(w.bytes().begin(), w.bytes().end());
        test::writeFile(dir.file("box.zell"), bytes);

        auto box = open();
        ASSERT_EQ(box->deadFrames(), written.size() - live.size() - (c.keys + 8) / 9);
        if (c.damageADeadFrame) {
            const Written &dead = written[written.size() / 3];
            ASSERT_NE(last[dead.key], written.size() / 3);
            const int fd = ::open(dir.file("box.zell").c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            const uint8_t byte = '#';
            ASSERT_EQ(::pwrite(fd, &byte, 1, off_t(dead.offset + 20)), 1);
            ::close(fd);
        }
        box->compact();
        EXPECT_EQ(box->deadFrames(), 0u);
        std::vector<Frame> frames;
        parseFrames(readFile(dir.file("box.zell")), zell.registry(),
            [&](Frame &&f) { frames.push_back(std::move(f)); });
        ASSERT_EQ(frames.size(), live.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            ASSERT_EQ(frames[i].key, Key(live[i]->key)) << "frame " << i;
            ASSERT_EQ(frames[i].value, Value(*live[i]->value)) << "frame " << i;
        }
        expectModel(*box);
        // The index holds the new places: writes go on behind the copy.
        put(*box, 1, "after the copy");
        remove(*box, 2);
        box->close();
        auto reopened = open();
        expectModel(*reopened);
        reopened->close();
    }
}

} // namespace
} // namespace tav::store
