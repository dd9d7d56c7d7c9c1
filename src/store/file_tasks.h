#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace tav::store {

// Reports the end of an asynchronous operation: nullptr on success, else the error.
using Completion = std::function<void(std::exception_ptr error)>;

// The seam between the engine and the time its file work takes. Every piece of file work of a
// box (opening and loading, an append, a compaction, closing) is handed to the runner as one
// task. The default runner does the work at once, inside the call that requested it, which
// suits the application's single thread. Tests substitute a runner that holds tasks and finishes
// them later, or fails them without doing the work, to check what the engine does with writes
// that are still pending.
//
// A runner must call `done` exactly once, on the engine's thread, with the error thrown by
// `work` or one of its own; it never reports success without having run `work`.
class FileTaskRunner
{
public:
    enum class Kind { Open, Append, Compact, Close };

    virtual ~FileTaskRunner() = default;
    virtual void run(
        Kind kind, const std::string &boxName, std::function<void()> work, Completion done)
        = 0;
    // True when run() always does the work at once; the engine then skips the task machinery
    // for a write while nothing else is queued.
    virtual bool runsAtOnce() const { return false; }
};

// Runs each task at once.
class ImmediateTaskRunner final : public FileTaskRunner
{
public:
    void run(Kind kind, const std::string &boxName, std::function<void()> work,
        Completion done) override;
    bool runsAtOnce() const override { return true; }
};

// The file tasks of one box, one at a time in the order they were requested: a task starts when
// the one before it has finished, whether it succeeded or failed. (Appends, compaction and close
// all need the file to themselves, so one chain is all the ordering a box needs.)
class FileTaskQueue : public std::enable_shared_from_this<FileTaskQueue>
{
public:
    FileTaskQueue(std::shared_ptr<FileTaskRunner> runner, std::string boxName);

    // `done` is called when the task has finished, before the next task starts.
    void push(FileTaskRunner::Kind kind, std::function<void()> work, Completion done);
    bool idle() const { return !running_ && tasks_.empty(); }
    // Nothing queued and a runner that works at once: a task may as well run right here.
    bool canRunInline() const { return idle() && runner_->runsAtOnce(); }
    size_t waiting() const { return tasks_.size(); }

private:
    struct Task
    {
        FileTaskRunner::Kind kind;
        std::function<void()> work;
        Completion done;
    };
    void pump();

    std::shared_ptr<FileTaskRunner> runner_;
    std::string boxName_;
    std::deque<Task> tasks_;
    bool running_ = false;
    bool pumping_ = false;
};

} // namespace tav::store
