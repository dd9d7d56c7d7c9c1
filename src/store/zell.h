#pragma once

#include "store/adapter_registry.h"
#include "store/file_tasks.h"
#include "store/value_type.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tav::store {

class Box;
class TypeAdapter;

// The embedded database: named boxes in one home directory (see box.h and frame.h).
//
// One engine per process, Zell::instance(), made on first use with the built-in adapters
// registered; tests may make their own. Box names are compared and used for file names in lower
// case. Not thread-safe: the application uses it from its one thread.
//
// Errors: ZellError with the engine's own texts; std::system_error from the file system (a box
// whose lock file another process holds does not open); RangeError, FormatError and ZellError
// from a box file whose intact frames do not decode (the box does not open).
class Zell
{
public:
    using OpenCompletion = std::function<void(std::shared_ptr<Box>, std::exception_ptr)>;

    Zell();
    // Closes the boxes that are still open.
    ~Zell();
    Zell(const Zell &) = delete;
    Zell &operator=(const Zell &) = delete;

    static Zell &instance();

    // Sets the directory for box files; creates, checks and closes nothing.
    void initDatabase(std::string homePath);
    const std::optional<std::string> &homePath() const { return homePath_; }

    // See AdapterRegistry::registerAdapter.
    void registerAdapter(std::shared_ptr<const TypeAdapter> adapter, bool internal = false);
    AdapterRegistry &registry() { return registry_; }

    // Opens a box, or returns the open one of that name (lookupBox rules: another value type is
    // an error). Openings of one name that overlap share one opening and one Box; a failed
    // opening leaves nothing behind, so a later call tries again. Throws ZellError "You need to
    // initialize Zell or provide a path to store the box." before initDatabase.
    std::shared_ptr<Box> openBox(std::string_view name, ValueType type);
    void openBoxAsync(std::string_view name, ValueType type, OpenCompletion done);

    // The open box of that name; ZellError "Box not found. Did you forget to call
    // Zell.openBox()?" when none is open (also while it is being opened), or
    // "The box \"<name>\" is already open and of type Box<T>." for another value type.
    std::shared_ptr<Box> lookupBox(std::string_view name, ValueType type) const;
    // The open box of that name whatever its type, or nullptr.
    std::shared_ptr<Box> findOpenBox(std::string_view name) const;
    bool isBoxOpen(std::string_view name) const;

    // Closes every box open at the call; reports the first failure.
    void closeAllBoxes();
    void closeAllBoxesAsync(Completion done);

    // Replaces where file work runs (see FileTaskRunner); boxes opened afterwards use it.
    void setFileTaskRunner(std::shared_ptr<FileTaskRunner> runner);

    static std::string lowerCase(std::string_view name);

private:
    friend class Box;
    void forgetBox(const std::string &name, const Box *box);

    struct Opening
    {
        std::shared_ptr<Box> box;
        std::vector<std::pair<ValueType, OpenCompletion>> waiters;
    };

    AdapterRegistry registry_;
    std::map<std::string, std::shared_ptr<Box>> openBoxes_;
    std::map<std::string, Opening> openingBoxes_;
    std::optional<std::string> homePath_;
    std::shared_ptr<FileTaskRunner> runner_;
};

} // namespace tav::store
