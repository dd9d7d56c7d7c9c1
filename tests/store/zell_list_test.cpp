/*
 * Tests ZellList, an ordered list of references to entries of one box that is stored as the box
 * name and the keys. The fixture fills a box and turns lists to and from bytes, so that the tests
 * can follow the references: resolved on use, dropped when their entry is replaced or deleted, and
 * counted on the entry for each list.
 */
#include "store/box.h"
#include "store/value_reader.h"
#include "store/value_writer.h"
#include "store/zell.h"
#include "store/zell_error.h"
#include "store/zell_list.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace tav::store {
namespace {

using test::hex;
using test::toHex;

class ZellListTest : public testing::Test
{
protected:
    ZellListTest()
    {
        zell.initDatabase(dir.path());
        // Names are matched without regard to case: the stored lists say "people", and so does a
        // later openBox.
        people = zell.openBox("People", ValueType::any());
        people->put(1u, Value("ada"));
        people->put(2u, Value("bob"));
        people->put(std::string("c"), Value("cy"));
    }

    std::shared_ptr<ZellList> read(const std::string &bytes)
    {
        const auto data = hex(bytes);
        ValueReader r(data, zell.registry());
        // Lets the list find its box by name once it is used; reading alone succeeds even for a
        // box that is not open.
        r.setEngine(&zell);
        return r.readValue().refListPtr();
    }
    std::string write(const std::shared_ptr<ZellList> &list)
    {
        ValueWriter w(zell.registry());
        w.writeValue(Value::refList(list));
        return toHex({w.bytes().begin(), w.bytes().end()});
    }

    // Declared before zell, so it is destroyed after it and the directory goes only once the store
    // has ended.
    test::TempDir dir;
    Zell zell;
    std::shared_ptr<Box> people;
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

TEST_F(ZellListTest, ResolvesStoredKeysAndWritesBackWhatIsLeft)
{
    // Keys 1, 3 (never stored) and "c" of box "people".
    auto list = read("0C 03 00 00 00 06 70 65 6F 70 6C 65 00 01 00 00 00 00 03 00 00 00 01 01 63");
    EXPECT_FALSE(list->resolved());
    EXPECT_EQ(list->values(), (std::vector<Value> {Value("ada"), Value("cy")}));
    // Count 2 instead of 3: key 3 had no entry, so its bytes 00 03 00 00 00 are left out, while 1
    // and "c" keep their order.
    EXPECT_EQ(write(list), "0C 02 00 00 00 06 70 65 6F 70 6C 65 00 01 00 00 00 01 01 63");
    EXPECT_EQ(people->entry(1u)->linkCount(*list), 1);
}

TEST_F(ZellListTest, DropsAnEntryThatWasReplacedOrDeleted)
{
    auto list = ZellList::forBox(people);
    list->add(people->entry(1u));
    list->add(people->entry(2u));
    list->add(people->entry(std::string("c")));
    people->put(1u, Value("ada, again")); // a new entry under the same key
    people->remove(2u);
    // The list refers to entries, not keys, so key 1 does not come back although the box holds it
    // again.
    EXPECT_EQ(list->keys(), (std::vector<Key> {std::string("c")}));

    // The replacing entry can be added; the replaced one cannot.
    auto stale = people->entry(std::string("c"));
    people->put(std::string("c"), Value("cy 2"));
    EXPECT_FALSE(stale->attached());
    EXPECT_EQ(zellErrorOf([&] { list->add(stale); }), "This object is currently not in a box.");
    list->add(people->entry(1u));
    EXPECT_EQ(list->values(), (std::vector<Value> {Value("ada, again")}));
}

TEST_F(ZellListTest, CountsLinksPerOccurrence)
{
    auto list = ZellList::forBox(people);
    auto ada = people->entry(1u);
    list->add(ada);
    list->add(ada);
    list->add(people->entry(2u));
    EXPECT_EQ(ada->linkCount(*list), 2);
    EXPECT_TRUE(list->remove(ada));
    EXPECT_EQ(ada->linkCount(*list), 1);
    EXPECT_EQ(list->length(), 2u);
    // The list is [ada, bob] here and becomes [bob, bob], moving a link from one entry to the
    // other.
    list->set(0, people->entry(2u));
    EXPECT_EQ(ada->linkCount(*list), 0);
    EXPECT_EQ(people->entry(2u)->linkCount(*list), 2);
    list->removeLast();
    list->setLength(0);
    EXPECT_EQ(people->entry(2u)->linkCount(*list), 0);
    EXPECT_THROW(list->removeLast(), std::out_of_range);
}

TEST_F(ZellListTest, RefusesEntriesOfOtherBoxesAndClosedOrMissingBoxes)
{
    auto other = zell.openBox("other", ValueType::any());
    other->put(1u, Value("x"));
    auto list = ZellList::forBox(people);
    EXPECT_EQ(zellErrorOf([&] { list->add(other->entry(1u)); }),
        "ZellObjects needs to be in the box \"people\".");

    // Reading succeeds without the box; the first use that needs it, here length, reports the
    // error.
    auto unopened = read("0C 01 00 00 00 05 6E 6F 62 6F 78 00 01 00 00 00"); // box "nobox"
    EXPECT_EQ(zellErrorOf([&] { unopened->length(); }),
        "To use this list, you have to open the box \"nobox\" first.");

    auto ada = people->entry(1u);
    people->close();
    EXPECT_EQ(zellErrorOf([&] { list->add(ada); }), "Box has already been closed.");
}

TEST_F(ZellListTest, IsStoredAndReadBackThroughABox)
{
    auto lists = zell.openBox("lists", ValueType::any());
    auto list = ZellList::forBox(people);
    list->add(people->entry(2u));
    list->add(people->entry(1u));
    lists->put(std::string("mine"), Value::refList(list));
    zell.closeAllBoxes();

    people = zell.openBox("people", ValueType::any());
    lists = zell.openBox("lists", ValueType::any());
    // Bob comes first because the keys are stored in list order, 2 then 1, not sorted. The people
    // box had to be reopened as well, since values() looks the entries up there.
    EXPECT_EQ(lists->get(std::string("mine")).asRefList().values(),
        (std::vector<Value> {Value("bob"), Value("ada")}));
}

} // namespace
} // namespace tav::store
