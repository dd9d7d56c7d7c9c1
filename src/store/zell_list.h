#pragma once

#include "store/value.h"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tav::store {

class Box;
class KeyIndex;
class Zell;
class ZellList;

// The identity of one stored entry: what a reference list points at. Records are plain values,
// so identity belongs to the entry a put created, not to the value: putting a value again (even
// an equal one) creates a new entry, and the entry it replaced is detached. A detached entry has
// no box and no key and drops out of every reference list on the list's next use.
//
// Entries are made on demand by Box::entry() and by reference lists; the box's key index keeps
// them attached while their put is the key's current one.
class StoredEntry
{
public:
    StoredEntry(Value value, std::weak_ptr<Box> box, Key key);

    const Value &value() const { return value_; }
    // The box holding the entry, or nullptr once it is detached (or the box object is gone).
    std::shared_ptr<Box> box() const { return box_.lock(); }
    bool attached() const { return key_.has_value(); }
    const std::optional<Key> &key() const { return key_; }
    // How often `list` holds this entry.
    int linkCount(const ZellList &list) const;

private:
    friend class KeyIndex;
    friend class ZellList;
    void link(ZellList *list) { ++links_[list]; }
    void unlink(ZellList *list);
    // Replaced or deleted: reference lists that hold it forget it on their next use.
    void detach();

    Value value_;
    std::weak_ptr<Box> box_;
    std::optional<Key> key_;
    std::map<ZellList *, int> links_; // the link table
};

// A list of references to the entries of one box: on disk the box name and the keys (tag 12),
// in memory the entries themselves, resolved from the keys on first use. Entries that are
// replaced or deleted in their box drop out of the list on its next use.
//
// Every operation resolves the list first and may throw ZellError:
//   "To use this list, you have to open the box \"<name>\" first." (box not open),
//   "Box has already been closed." (its box was closed),
//   "This object is currently not in a box." (a detached entry is added),
//   "ZellObjects needs to be in the box \"<name>\"." (an entry of another box is added).
// Index errors throw std::out_of_range. Not thread-safe, like the rest of the engine.
class ZellList
{
public:
    using Entry = std::shared_ptr<StoredEntry>;

    // An unresolved list as read from a file; `engine` == nullptr means the process's engine.
    static std::shared_ptr<ZellList> fromKeys(
        Zell *engine, std::string boxName, std::vector<Key> keys);
    // An empty list of the entries of an open box.
    static std::shared_ptr<ZellList> forBox(const std::shared_ptr<Box> &box);

    ~ZellList();
    ZellList(const ZellList &) = delete;
    ZellList &operator=(const ZellList &) = delete;

    const std::string &boxName() const { return boxName_; }

    // Read-only operations answer from the resolved entries.
    size_t length();
    bool isEmpty() { return length() == 0; }
    Entry at(size_t index);
    const std::vector<Entry> &entries();
    std::vector<Value> values();
    std::vector<Key> keys();
    std::optional<size_t> indexOf(const Entry &entry);

    // Changing operations keep every entry's link table up to date.
    void add(const Entry &entry);
    void addAll(const std::vector<Entry> &entries);
    void set(size_t index, const Entry &entry);
    void setRange(size_t start, size_t end, const std::vector<Entry> &from, size_t skipCount = 0);
    bool remove(const Entry &entry);
    Entry removeAt(size_t index);
    Entry removeLast();
    void removeRange(size_t start, size_t end);
    void setLength(size_t newLength);

    // Set by the key index when an entry of the list is replaced or deleted.
    void markInvalid() { invalid_ = true; }
    bool resolved() const { return resolved_.has_value(); }

private:
    ZellList(Zell *engine, std::string boxName, std::vector<Key> keys);
    std::vector<Entry> &resolve();
    std::shared_ptr<Box> findBox();
    void checkEntry(const Entry &entry);

    Zell *engine_;
    std::string boxName_;
    std::vector<Key> keys_;
    std::optional<std::vector<Entry>> resolved_;
    std::weak_ptr<Box> box_;
    bool invalid_ = false;
};

} // namespace tav::store
