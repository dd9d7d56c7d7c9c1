/*
 * Carries a box's file work from request to completion. push() queues a task, pump() hands the
 * front one to the runner, and the runner's completion clears running_, reports the result and
 * pumps again. An error goes only to that task's own callback, so the tasks behind it still run.
 */
#include "store/file_tasks.h"

namespace tav::store {

void ImmediateTaskRunner::run(
    Kind, const std::string &, std::function<void()> work, Completion done)
{
    std::exception_ptr error;
    try {
        work();
    } catch (...) {
        error = std::current_exception();
    }
    // Called outside the try block, so an exception from done is not taken for a failure of work
    // and done is not called twice.
    done(error);
}

FileTaskQueue::FileTaskQueue(std::shared_ptr<FileTaskRunner> runner, std::string boxName)
    : runner_(std::move(runner))
    , boxName_(std::move(boxName))
{ }

void FileTaskQueue::push(FileTaskRunner::Kind kind, std::function<void()> work, Completion done)
{
    tasks_.push_back(Task {kind, std::move(work), std::move(done)});
    pump();
}

void FileTaskQueue::pump()
{
    // A loop instead of recursion: with a runner that finishes tasks at once, a completion that
    // queues the next task must not nest it inside itself.
    if (pumping_)
        return;
    pumping_ = true;
    struct Reset
    {
        bool &flag;
        ~Reset() { flag = false; }
    } reset {pumping_};
    auto self = shared_from_this();
    while (!running_ && !tasks_.empty()) {
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        running_ = true;
        // A runner that holds the task does not keep the queue alive; done is still called when
        // the queue is gone.
        std::weak_ptr<FileTaskQueue> weak = self;
        runner_->run(task.kind, boxName_, std::move(task.work),
            [weak, done = std::move(task.done)](std::exception_ptr error) {
                auto queue = weak.lock();
                if (queue)
                    queue->running_ = false;
                if (done)
                    done(error);
                // Starts the next task when this one finished later; inside the loop above,
                // pumping_ makes it return at once.
                if (queue)
                    queue->pump();
            });
    }
}

} // namespace tav::store
