/*
 * Turns stored keys into shared entries and keeps both sides in step: a list holds its entries,
 * and each entry counts in links_ how often a list holds it. resolve() loads the entries once and
 * afterwards only drops those that were detached. detach() clears an entry's links and marks its
 * lists invalid, which is what the next resolve() looks for. Code that changes resolved_ must
 * change the link counts with it. Links are plain pointers, so a list removes itself from its
 * entries when destroyed.
 */
#include "store/zell_list.h"

#include "store/box.h"
#include "store/zell.h"
#include "store/zell_error.h"

#include <algorithm>
#include <stdexcept>

namespace tav::store {

// ---- StoredEntry

StoredEntry::StoredEntry(Value value, std::weak_ptr<Box> box, Key key)
    : value_(std::move(value))
    , box_(std::move(box))
    , key_(std::move(key))
{ }

int StoredEntry::linkCount(const ZellList &list) const
{
    auto it = links_.find(const_cast<ZellList *>(&list));
    return it == links_.end() ? 0 : it->second;
}

void StoredEntry::unlink(ZellList *list)
{
    auto it = links_.find(list);
    if (it != links_.end() && --it->second <= 0)
        links_.erase(it);
}

void StoredEntry::detach()
{
    // Only a mark is set here: the list keeps the entry in its vector until its next resolve(),
    // which recognises it by the missing link.
    for (auto &[list, count] : links_) {
        if (list->resolved())
            list->markInvalid();
    }
    links_.clear();
    box_.reset();
    key_.reset();
}

// ---- ZellList

ZellList::ZellList(Zell *engine, std::string boxName, std::vector<Key> keys)
    : engine_(engine)
    , boxName_(std::move(boxName))
    , keys_(std::move(keys))
{ }

ZellList::~ZellList()
{
    // Entries outlive lists; they must not keep pointing here.
    if (resolved_) {
        for (auto &e : *resolved_)
            e->links_.erase(this);
    }
}

std::shared_ptr<ZellList> ZellList::fromKeys(
    Zell *engine, std::string boxName, std::vector<Key> keys)
{
    return std::shared_ptr<ZellList>(new ZellList(engine, std::move(boxName), std::move(keys)));
}

std::shared_ptr<ZellList> ZellList::forBox(const std::shared_ptr<Box> &box)
{
    if (!box)
        throw ZellError("A reference list needs a box.");
    std::shared_ptr<ZellList> list(new ZellList(box->engine_, box->name(), {}));
    list->box_ = box;
    // An empty but resolved vector makes resolve() return at once instead of loading from keys_.
    list->resolved_.emplace();
    return list;
}

std::shared_ptr<Box> ZellList::findBox()
{
    if (auto box = box_.lock()) {
        if (!box->isOpen())
            throw ZellError("Box has already been closed.");
        return box;
    }
    Zell &engine = engine_ ? *engine_ : Zell::instance();
    auto box = engine.findOpenBox(boxName_);
    if (!box)
        throw ZellError("To use this list, you have to open the box \"" + boxName_ + "\" first.");
    box_ = box;
    return box;
}

std::vector<ZellList::Entry> &ZellList::resolve()
{
    if (resolved_ && !invalid_)
        return *resolved_;
    if (resolved_) {
        // Keep the entries that were not replaced or deleted meanwhile.
        std::erase_if(*resolved_, [this](const Entry &e) { return e->linkCount(*this) == 0; });
        invalid_ = false;
        return *resolved_;
    }
    auto box = findBox();
    std::vector<Entry> entries;
    // With room for every key, push_back() cannot fail after link(), so the catch block finds each
    // linked entry in the vector.
    entries.reserve(keys_.size());
    try {
        for (const Key &key : keys_) {
            auto entry = box->entry(key); // throws once the box is closed
            // A key without an entry is skipped and later ones move up: keys a, b, c with b gone
            // give length 2 and c at index 1.
            if (!entry)
                continue;
            if (!entry->attached())
                throw ZellError("This object is currently not in a box.");
            entry->link(this);
            entries.push_back(std::move(entry));
        }
    } catch (...) {
        for (auto &e : entries)
            e->unlink(this);
        throw;
    }
    // Assigned only when the whole loop succeeded, so a failed attempt leaves the list unresolved
    // and the next use tries again.
    resolved_ = std::move(entries);
    return *resolved_;
}

void ZellList::checkEntry(const Entry &entry)
{
    if (!entry || !entry->attached())
        throw ZellError("This object is currently not in a box.");
    if (entry->box() != findBox())
        throw ZellError("ZellObjects needs to be in the box \"" + boxName_ + "\".");
}

size_t ZellList::length()
{
    return resolve().size();
}

ZellList::Entry ZellList::at(size_t index)
{
    return resolve().at(index);
}

const std::vector<ZellList::Entry> &ZellList::entries()
{
    return resolve();
}

std::vector<Value> ZellList::values()
{
    std::vector<Value> out;
    for (const auto &e : resolve())
        out.push_back(e->value());
    return out;
}

std::vector<Key> ZellList::keys()
{
    // Read from the entries, not from keys_, which keeps the keys given at creation and does not
    // follow later changes.
    std::vector<Key> out;
    for (const auto &e : resolve()) {
        if (e->key())
            out.push_back(*e->key());
    }
    return out;
}

std::optional<size_t> ZellList::indexOf(const Entry &entry)
{
    auto &r = resolve();
    // Compares pointers, so another entry with an equal value does not match.
    auto it = std::find(r.begin(), r.end(), entry);
    if (it == r.end())
        return std::nullopt;
    return static_cast<size_t>(it - r.begin());
}

void ZellList::add(const Entry &entry)
{
    auto &r = resolve();
    checkEntry(entry);
    entry->link(this);
    r.push_back(entry);
}

void ZellList::addAll(const std::vector<Entry> &entries)
{
    auto &r = resolve();
    // All entries are checked before the first is linked, so a bad one leaves the list and the
    // counts unchanged.
    for (const auto &e : entries)
        checkEntry(e);
    for (const auto &e : entries)
        e->link(this);
    r.insert(r.end(), entries.begin(), entries.end());
}

void ZellList::set(size_t index, const Entry &entry)
{
    auto &r = resolve();
    if (index >= r.size())
        throw std::out_of_range("ZellList index out of range");
    checkEntry(entry);
    entry->link(this);
    Entry old = std::move(r[index]);
    r[index] = entry;
    old->unlink(this);
}

void ZellList::setRange(size_t start, size_t end, const std::vector<Entry> &from, size_t skipCount)
{
    auto &r = resolve();
    if (start > end || end > r.size())
        throw std::out_of_range("ZellList range out of range");
    const size_t n = end - start;
    // The first test keeps the unsigned subtraction from wrapping below zero.
    if (skipCount > from.size() || from.size() - skipCount < n)
        throw std::out_of_range("ZellList source range too short");
    // Copy from the back when the source could overlap ahead of the target.
    if (skipCount < start) {
        // If from is this list's own [A, B, C], with start 1, end 3 and skipCount 0, B goes to
        // index 2 first and then A to index 1, giving [A, A, B]; a forward copy would give [A, A,
        // A].
        for (size_t i = n; i-- > 0;)
            set(start + i, from[skipCount + i]);
    } else {
        for (size_t i = 0; i < n; ++i)
            set(start + i, from[skipCount + i]);
    }
}

bool ZellList::remove(const Entry &entry)
{
    auto index = indexOf(entry);
    if (!index)
        return false;
    // Takes out the first occurrence only; duplicates stay.
    removeRange(*index, *index + 1);
    return true;
}

ZellList::Entry ZellList::removeAt(size_t index)
{
    Entry e = at(index);
    removeRange(index, index + 1);
    return e;
}

ZellList::Entry ZellList::removeLast()
{
    auto &r = resolve();
    if (r.empty())
        throw std::out_of_range("No element");
    Entry e = r.back();
    setLength(r.size() - 1);
    return e;
}

void ZellList::removeRange(size_t start, size_t end)
{
    auto &r = resolve();
    if (start > end || end > r.size())
        throw std::out_of_range("ZellList range out of range");
    const size_t n = end - start;
    if (n == 0)
        return;
    // Move the tail down through set() (which keeps the link counts), then cut.
    const std::vector<Entry> tail(r.begin() + static_cast<ptrdiff_t>(end), r.end());
    // Removing index 1 of [A, B, C, D] writes C and D one place down, giving [A, C, D, D];
    // setLength(3) then drops the last D and its extra link.
    for (size_t i = 0; i < tail.size(); ++i)
        set(start + i, tail[i]);
    setLength(r.size() - n);
}

void ZellList::setLength(size_t newLength)
{
    auto &r = resolve();
    if (newLength > r.size())
        throw std::out_of_range("A reference list cannot grow without entries");
    // Unlinking comes first: after resize() the cut entries can no longer be reached from here,
    // and their counts would stay too high.
    for (size_t i = newLength; i < r.size(); ++i)
        r[i]->unlink(this);
    r.resize(newLength);
}

} // namespace tav::store
