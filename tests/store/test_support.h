#pragma once

#include "store/file_tasks.h"

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace tav::store::test {

// A fresh directory per test, removed afterwards.
class TempDir
{
public:
    TempDir()
    {
        char pattern[] = "/tmp/tav_store_XXXXXX";
        const char *made = ::mkdtemp(pattern);
        if (made == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = made;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::vector<uint8_t> hex(const std::string &text)
{
    std::vector<uint8_t> out;
    std::istringstream in(text);
    std::string byte;
    while (in >> byte)
        out.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
    return out;
}

inline std::string toHex(const std::vector<uint8_t> &bytes)
{
    static const char *digits = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            s += ' ';
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

inline std::vector<uint8_t> readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

inline bool fileExists(const std::string &path)
{
    return std::filesystem::exists(path);
}

// What an open that cut a damaged tail off prints, with the path of the copy it kept replaced
// by "<copy>": "Recovering corrupted box.\nKept the damaged part (N bytes from byte M) in
// <copy>.\n".
inline std::string recoveryNotice(std::string printed)
{
    const size_t in = printed.find(") in ");
    const size_t end = printed.find(".damaged.\n");
    if (in != std::string::npos && end != std::string::npos && end > in)
        printed.replace(in + 5, end + 8 - (in + 5), "<copy>");
    return printed;
}

inline std::string recoveryNotice(uint64_t cut, uint64_t length)
{
    return "Recovering corrupted box.\nKept the damaged part (" + std::to_string(length - cut)
        + " bytes from byte " + std::to_string(cut) + ") in <copy>.\n";
}

// Holds the file tasks of the chosen kinds until the test finishes or fails them; runs the
// others at once.
class HeldRunner final : public FileTaskRunner
{
public:
    struct Task
    {
        Kind kind;
        std::string box;
        std::function<void()> work;
        Completion done;
    };

    std::set<Kind> hold;
    std::deque<Task> held;

    void run(
        Kind kind, const std::string &box, std::function<void()> work, Completion done) override
    {
        if (hold.count(kind)) {
            held.push_back(Task {kind, box, std::move(work), std::move(done)});
            return;
        }
        runNow(std::move(work), std::move(done));
    }

    // Does the oldest held task's work and reports its outcome.
    void releaseNext()
    {
        Task t = take();
        runNow(std::move(t.work), std::move(t.done));
    }
    // Reports the oldest held task as failed without doing its work.
    void failNext(int error = ENOSPC)
    {
        Task t = take();
        t.done(std::make_exception_ptr(
            std::system_error(error, std::generic_category(), "Could not write")));
    }
    Kind nextKind() const { return held.front().kind; }
    void releaseAll()
    {
        while (!held.empty())
            releaseNext();
    }

private:
    Task take()
    {
        if (held.empty())
            throw std::logic_error("no held task");
        Task t = std::move(held.front());
        held.pop_front();
        return t;
    }
    static void runNow(std::function<void()> work, Completion done)
    {
        std::exception_ptr error;
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        done(error);
    }
};

// Records the outcome of an asynchronous write.
struct Outcome
{
    bool finished = false;
    std::exception_ptr error;

    Completion callback()
    {
        return [this](std::exception_ptr e) {
            finished = true;
            error = e;
        };
    }
    bool succeeded() const { return finished && !error; }
    bool failed() const { return finished && error; }
};

} // namespace tav::store::test
