// Tests that need a second process: a writer killed mid-stream, the lock between processes, and
// a file system that refuses a write (a file size limit, which must not hit the test runner).
#include "store/box.h"
#include "store/zell.h"
#include "store/zell_error.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tav::store {
namespace {

using test::fileExists;
using test::TempDir;

// Runs `check` in a child process; it returns "" when all is well, else what went wrong.
std::string inChild(const std::function<std::string()> &check)
{
    std::fflush(stdout);
    int fds[2];
    if (::pipe(fds) != 0)
        return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string result;
        try {
            result = check();
        } catch (const std::exception &e) {
            result = std::string("threw: ") + e.what();
        }
        ssize_t ignored = ::write(fds[1], result.data(), result.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string result;
    char buf[256];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        result.append(buf, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status))
        return "child did not exit normally";
    return result;
}

std::string valueFor(uint32_t i)
{
    return "write " + std::to_string(i) + std::string(i % 300, '.');
}

TEST(Processes, AKilledWriterLosesNoCompletedWrite)
{
    // Overwrites keep compactions coming, so the kill may land in one of them too: inline, or
    // with every compaction on the helper thread, before, during or after copies, renames and
    // the appends that follow them.
    struct Case
    {
        const char *name;
        uint32_t kills; // acknowledged writes before the kill
        bool onHelperThread;
    };
    const Case cases[] = {
        {"compactions inline", 6000, false},
        {"copies on the helper thread, early", 3000, true},
        {"copies on the helper thread", 9000, true},
        {"copies on the helper thread, late", 20000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        int acks[2];
        ASSERT_EQ(::pipe(acks), 0);
        std::fflush(stdout);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(acks[0]);
            Zell zell;
            zell.initDatabase(dir.path());
            auto box = zell.openBox("crash", ValueType::any());
            if (c.onHelperThread)
                box->setBackgroundCompactionFrom(0);
            for (uint32_t i = 0;; ++i) {
                box->put(i % 700, Value(valueFor(i)));
                if (::write(acks[1], &i, sizeof i) != sizeof i)
                    ::_exit(1);
            }
        }
        ::close(acks[1]);
        uint32_t acked = 0;
        bool any = false;
        while (!any || acked < c.kills) {
            ASSERT_EQ(::read(acks[0], &acked, sizeof acked), ssize_t(sizeof acked));
            any = true;
        }
        ::kill(pid, SIGKILL);
        // Writes acknowledged before the kill took effect count as completed too.
        uint32_t next;
        while (::read(acks[0], &next, sizeof next) == ssize_t(sizeof next))
            acked = next;
        ::close(acks[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        Zell zell;
        zell.initDatabase(dir.path());
        testing::internal::CaptureStdout(); // a torn last frame is repaired with a notice
        auto box = zell.openBox("crash", ValueType::any());
        testing::internal::GetCapturedStdout();
        const uint32_t unacked = acked + 1; // may or may not have reached the file
        for (uint32_t key = 0; key < 700; ++key) {
            const uint32_t last = acked - ((acked - key) % 700); // its last acknowledged write
            const Value stored = box->get(key);
            if (unacked % 700 == key && stored == Value(valueFor(unacked)))
                continue;
            ASSERT_EQ(stored, Value(valueFor(last))) << "key " << key;
        }
        EXPECT_FALSE(fileExists(dir.file("crash.zellc")));
        box->close();
    }
}

TEST(Processes, ASecondProcessCannotOpenALockedBox)
{
    TempDir dir;
    Zell zell;
    zell.initDatabase(dir.path());
    auto box = zell.openBox("shared", ValueType::any());
    box->put(1u, Value("mine"));

    const std::string refused = inChild([&]() -> std::string {
        Zell other;
        other.initDatabase(dir.path());
        try {
            other.openBox("shared", ValueType::any());
        } catch (const std::system_error &e) {
            if (e.code() != std::errc::resource_unavailable_try_again)
                return std::string("unexpected error: ") + e.what();
            if (other.isBoxOpen("shared"))
                return "box counted as open";
            return "";
        }
        return "the second process opened the box";
    });
    EXPECT_EQ(refused, "");
    // The refused process left the lock file alone, and the holder goes on.
    EXPECT_TRUE(fileExists(dir.file("shared.lock")));
    box->put(2u, Value("still mine"));
    box->close();
    EXPECT_FALSE(fileExists(dir.file("shared.lock")));

    const std::string opened = inChild([&]() -> std::string {
        Zell other;
        other.initDatabase(dir.path());
        auto b = other.openBox("shared", ValueType::any());
        if (b->get(2u) != Value("still mine"))
            return "lost a write";
        b->close();
        return "";
    });
    EXPECT_EQ(opened, "");
}

TEST(Processes, ARefusedWriteIsCutOffAndRolledBack)
{
    TempDir dir;
    const std::string result = inChild([&]() -> std::string {
        std::signal(SIGXFSZ, SIG_IGN);
        Zell zell;
        zell.initDatabase(dir.path());
        auto box = zell.openBox("full", ValueType::any());
        box->put(1u, Value("fits"));
        const uint64_t size = box->fileLength();

        rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const rlimit original = limit;
        limit.rlim_cur = size + 10; // the next frame gets through in part only
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            box->put(2u, Value(std::string(100, 'x')));
            return "the write did not fail";
        } catch (const std::system_error &e) {
            if (e.code() != std::errc::file_too_large)
                return std::string("unexpected error: ") + e.what();
        }
        ::setrlimit(RLIMIT_FSIZE, &original);
        if (box->containsKey(2u))
            return "the failed write stayed in memory";
        if (test::readFile(box->path()).size() != size)
            return "the partial frame stayed in the file";
        box->put(3u, Value("after"));
        box->close();
        box = zell.openBox("full", ValueType::any());
        if (box->keys() != std::vector<Key> {1u, 3u})
            return "reopened box holds other keys";
        return "";
    });
    EXPECT_EQ(result, "");
}

// When the damaged end cannot be kept aside (here: no room for the copy), nothing is cut off:
// the box opens with the frames before the damage, refuses writes (which would land over the
// damaged end), and the next open that can keep the copy repairs as usual.
TEST(Processes, ADamagedEndThatCannotBeKeptAsideIsNotCutOff)
{
    TempDir dir;
    const std::string result = inChild([&]() -> std::string {
        std::signal(SIGXFSZ, SIG_IGN);
        Zell zell;
        zell.initDatabase(dir.path());
        auto box = zell.openBox("full", ValueType::any());
        box->put(1u, Value("kept"));
        const uint64_t cut = box->fileLength();
        box->put(2u, Value(std::string(100, 'x')));
        box->close();
        auto bytes = test::readFile(dir.file("full.zell"));
        bytes.back() ^= 0x01;
        test::writeFile(dir.file("full.zell"), bytes);

        rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const rlimit original = limit;
        limit.rlim_cur = 10; // the copy of the damaged end gets 10 bytes at most
        ::setrlimit(RLIMIT_FSIZE, &limit);
        box = zell.openBox("full", ValueType::any());
        ::setrlimit(RLIMIT_FSIZE, &original);
        if (test::readFile(dir.file("full.zell")) != bytes)
            return "the damaged end was cut off";
        for (const auto &entry : std::filesystem::directory_iterator(dir.path())) {
            if (entry.path().extension() == ".damaged")
                return "a partial copy was left: " + entry.path().string();
        }
        if (box->keys() != std::vector<Key> {1u})
            return "the box does not hold the frames before the damage";
        try {
            box->put(3u, Value("over the damaged end?"));
            return "a write was taken";
        } catch (const ZellError &e) {
            if (std::string(e.what()).find("could not be kept aside") == std::string::npos)
                return std::string("unexpected error: ") + e.what();
        }
        try {
            box->compact(); // would drop the damaged end as well
            return "a compaction ran";
        } catch (const ZellError &) { }
        box->close();
        if (test::readFile(dir.file("full.zell")) != bytes)
            return "the damaged end was lost at the close";

        box = zell.openBox("full", ValueType::any());
        if (test::readFile(dir.file("full.zell")).size() != cut)
            return "the next open did not repair";
        box->put(3u, Value("after"));
        box->close();
        return "";
    });
    EXPECT_EQ(result, "");
}

} // namespace
} // namespace tav::store
