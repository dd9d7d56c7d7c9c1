/*
 * Tracks boxes by lower-case name in two maps: a new box waits in openingBoxes_ while the task
 * runner opens its file, then moves to openBoxes_, or is dropped if that fails. Requests that
 * arrive meanwhile queue as waiters on the one opening and are answered after it. openBox() and
 * closeAllBoxes() wrap the asynchronous calls and get a result only when the work ends within the
 * call. A home path must be set before the first box is opened.
 */
#include "store/zell.h"

#include "store/box.h"
#include "store/box_storage.h"
#include "store/key_index.h"
#include "store/zell_error.h"

namespace tav::store {

Zell::Zell()
    : runner_(std::make_shared<ImmediateTaskRunner>())
{
    registry_.registerBuiltInAdapters();
}

Zell::~Zell()
{
    // Works on a copy because forgetBox() erases from openBoxes_, which would invalidate the
    // loop's iterator if closing a box led there.
    auto boxes = openBoxes_;
    for (auto &[name, box] : boxes) {
        try {
            box->close();
        } catch (...) {
            // Nothing to report to at this point; the next open repairs what needs it.
        }
        box->engine_ = nullptr;
    }
    for (auto &[name, opening] : openingBoxes_)
        opening.box->engine_ = nullptr;
}

Zell &Zell::instance()
{
    static Zell engine;
    return engine;
}

std::string Zell::lowerCase(std::string_view name)
{
    // Changes ASCII letters only, whatever the locale: "MyBox" becomes "mybox", and the bytes of
    // other UTF-8 letters stay as they are.
    std::string s(name);
    for (char &c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

void Zell::initDatabase(std::string homePath)
{
    homePath_ = std::move(homePath);
}

void Zell::registerAdapter(std::shared_ptr<const TypeAdapter> adapter, bool internal)
{
    registry_.registerAdapter(std::move(adapter), internal);
}

void Zell::setFileTaskRunner(std::shared_ptr<FileTaskRunner> runner)
{
    runner_ = runner ? std::move(runner) : std::make_shared<ImmediateTaskRunner>();
}

std::shared_ptr<Box> Zell::openBox(std::string_view name, ValueType type)
{
    struct State
    {
        bool finished = false;
        std::shared_ptr<Box> box;
        std::exception_ptr error;
    };
    // Shared with the callback, which may run after this function has thrown for an unfinished
    // opening; its locals would be gone by then.
    auto state = std::make_shared<State>();
    openBoxAsync(name, std::move(type), [state](std::shared_ptr<Box> box, std::exception_ptr e) {
        state->finished = true;
        state->box = std::move(box);
        state->error = e;
    });
    if (!state->finished)
        throw std::logic_error("Zell::openBox: the opening did not finish synchronously; use "
                               "openBoxAsync with a task runner that holds file work");
    if (state->error)
        std::rethrow_exception(state->error);
    return state->box;
}

void Zell::openBoxAsync(std::string_view name, ValueType type, OpenCompletion done)
{
    const std::string lname = lowerCase(name);
    if (openBoxes_.count(lname)) {
        std::shared_ptr<Box> box;
        try {
            box = lookupBox(lname, type);
        } catch (...) {
            done(nullptr, std::current_exception());
            return;
        }
        done(box, nullptr);
        return;
    }
    // Joins the opening under way without comparing types; a mismatch shows when lookupBox() runs
    // for this waiter.
    if (auto it = openingBoxes_.find(lname); it != openingBoxes_.end()) {
        it->second.waiters.emplace_back(std::move(type), std::move(done));
        return;
    }
    if (!homePath_) {
        done(nullptr,
            std::make_exception_ptr(
                ZellError("You need to initialize Zell or provide a path to store the box.")));
        return;
    }

    std::shared_ptr<Box> box(new Box(this, lname, type, runner_, *homePath_));
    box->index_->setBox(box);
    // Entered before the push, since a runner may finish the task inside push() and the completion
    // looks for this entry.
    openingBoxes_[lname] = Opening {box, {}};
    box->tasks_->push(
        FileTaskRunner::Kind::Open,
        [box, this] {
            box->storage_->open();
            box->storage_->initialize(registry_, *box->index_, this);
        },
        [this, box, lname, done = std::move(done)](std::exception_ptr error) {
            std::vector<std::pair<ValueType, OpenCompletion>> waiters;
            // The box is compared too, so that another opening under the same name is left alone.
            // The waiters are moved out before any callback runs, because a callback may call the
            // engine and change the map.
            if (auto it = openingBoxes_.find(lname);
                it != openingBoxes_.end() && it->second.box == box) {
                waiters = std::move(it->second.waiters);
                openingBoxes_.erase(it);
            }
            if (error) {
                box->beginClose(nullptr, false);
                done(nullptr, error);
                for (auto &[type, waiter] : waiters)
                    waiter(nullptr, error);
                return;
            }
            // Registered before the callbacks run, so that they can already find the box by name.
            openBoxes_[lname] = box;
            done(box, nullptr);
            // The lookup is repeated for each waiter: its type may differ from the opened one, and
            // an earlier callback may have closed the box. Either error goes to that waiter alone.
            for (auto &[type, waiter] : waiters) {
                std::shared_ptr<Box> found;
                std::exception_ptr mismatch;
                try {
                    found = lookupBox(lname, type);
                } catch (...) {
                    mismatch = std::current_exception();
                }
                waiter(found, mismatch);
            }
        });
}

std::shared_ptr<Box> Zell::lookupBox(std::string_view name, ValueType type) const
{
    const std::string lname = lowerCase(name);
    auto it = openBoxes_.find(lname);
    if (it == openBoxes_.end())
        throw ZellError("Box not found. Did you forget to call Zell.openBox()?");
    if (!(it->second->valueType() == type))
        throw ZellError("The box \"" + lname + "\" is already open and of type Box<"
            + it->second->valueType().name() + ">.");
    return it->second;
}

std::shared_ptr<Box> Zell::findOpenBox(std::string_view name) const
{
    auto it = openBoxes_.find(lowerCase(name));
    return it == openBoxes_.end() ? nullptr : it->second;
}

bool Zell::isBoxOpen(std::string_view name) const
{
    return openBoxes_.count(lowerCase(name)) != 0;
}

void Zell::forgetBox(const std::string &name, const Box *box)
{
    // Expects the name in lower case already. The pointer must match as well, or a late call for
    // an old box would remove a newer one of the same name.
    if (auto it = openBoxes_.find(name); it != openBoxes_.end() && it->second.get() == box)
        openBoxes_.erase(it);
    if (auto it = openingBoxes_.find(name);
        it != openingBoxes_.end() && it->second.box.get() == box)
        openingBoxes_.erase(it);
}

void Zell::closeAllBoxes()
{
    struct State
    {
        bool finished = false;
        std::exception_ptr error;
    };
    auto state = std::make_shared<State>();
    closeAllBoxesAsync([state](std::exception_ptr e) {
        state->finished = true;
        state->error = e;
    });
    if (state->finished && state->error)
        std::rethrow_exception(state->error);
}

void Zell::closeAllBoxesAsync(Completion done)
{
    std::vector<std::shared_ptr<Box>> boxes;
    for (auto &[name, box] : openBoxes_)
        boxes.push_back(box);
    if (boxes.empty()) {
        if (done)
            done(nullptr);
        return;
    }
    struct State
    {
        size_t left;
        std::exception_ptr first;
        Completion done;
    };
    // The count is complete before the first closeAsync(), so boxes that close at once cannot
    // bring it to zero early: with three boxes it goes 3, 2, 1, 0, and done runs once with the
    // first error seen.
    auto state = std::make_shared<State>(State {boxes.size(), nullptr, std::move(done)});
    for (auto &box : boxes) {
        box->closeAsync([state](std::exception_ptr e) {
            if (e && !state->first)
                state->first = e;
            if (--state->left == 0 && state->done)
                state->done(state->first);
        });
    }
}

} // namespace tav::store
