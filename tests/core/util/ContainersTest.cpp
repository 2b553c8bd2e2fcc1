#include "Main/core/image/RasterImage.h"
#include "Main/core/text/StringMap.h"
#include "Main/core/text/StringSet.h"
#include "Main/core/util/PointerArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Counts its live instances so that tests see which elements an array deleted.
struct SCounted
{
    static int alive;
    explicit SCounted(int v) : value(v) { ++alive; }
    virtual ~SCounted() { --alive; }
    int value;
};
int SCounted::alive = 0;

struct SDerived : SCounted
{
    using SCounted::SCounted;
    std::vector<int> payload = std::vector<int>(100, 7);
};

// The slot contents as values (0 for an empty slot).
std::vector<int> Values(const CPointerArray<SCounted>& array)
{
    std::vector<int> values;
    for (int i = 0; i < array.usedCount; ++i)
        values.push_back(array.slots[i] ? array.slots[i]->value : 0);
    return values;
}

// An owning array holding the given values in order (0 leaves the slot empty).
void Fill(CPointerArray<SCounted>& array, const std::vector<int>& values)
{
    for (int i = 0; i < static_cast<int>(values.size()); ++i)
        if (values[i])
            array.Put(new SCounted(values[i]), i);
}

} // namespace

// The growth step is 3/4 of the initial capacity, and 2 when three times the capacity is below 12.
TEST(PointerArray, GrowthStep)
{
    const int cases[][2] = {{10, 7}, {3, 2}, {4, 3}, {1, 2}, {16, 12}};
    for (const auto& c : cases) {
        CPointerArray<SCounted> array(c[0], true);
        EXPECT_EQ(array.capacity, c[0]);
        EXPECT_EQ(array.growth, c[1]) << "capacity " << c[0];
        EXPECT_EQ(array.liveCount, 0);
        EXPECT_EQ(array.usedCount, 0);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array.slots) & 15, 0u);
    }
}

// Putting past the end grows to at least the index; index -1 fills the first hole or appends.
TEST(PointerArray, PutGrowsAndFillsHoles)
{
    {
        CPointerArray<SCounted> array(10, true);
        EXPECT_EQ(array.Put(new SCounted(1), 25), 25);
        EXPECT_EQ(array.capacity, 26);
        EXPECT_EQ(array.usedCount, 26);
        EXPECT_EQ(array.liveCount, 1);
        EXPECT_EQ(array.Put(new SCounted(2), 26), 26);
        EXPECT_EQ(array.capacity, 33);
        EXPECT_EQ(array.Put(new SCounted(3)), 0);
        EXPECT_EQ(array.At(0)->value, 3);
        EXPECT_EQ(array.At(25)->value, 1);
        EXPECT_EQ(array.At(27), nullptr);
        EXPECT_EQ(array.At(-1), nullptr);
    }
    EXPECT_EQ(SCounted::alive, 0);

    struct Case {
        const char* name;
        std::vector<int> before;
        int slot;
    };
    const Case cases[] = {
        {"hole in the middle", {1, 0, 3}, 1},
        {"dense", {1, 2, 3}, 3},
        {"empty", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPointerArray<SCounted> array(3, true);
        Fill(array, c.before);
        EXPECT_EQ(array.Put(new SCounted(9), -1), c.slot);
        EXPECT_EQ(array.At(c.slot)->value, 9);
    }
    EXPECT_EQ(SCounted::alive, 0);
}

// Refused puts leave the element with the caller and the array unchanged.
TEST(PointerArray, RefusedPutKeepsTheElement)
{
    CPointerArray<SCounted> array(2, true);
    auto element = std::make_unique<SCounted>(1);
    EXPECT_EQ(array.Put(element.get(), 1 << 27), -1);
    EXPECT_EQ(array.Put(nullptr, 0), -1);
    EXPECT_EQ(array.capacity, 2);
    EXPECT_EQ(array.liveCount, 0);
    EXPECT_EQ(array.usedCount, 0);
}

// Replacing an element counts it once, and deletes the old one only when the array owns it.
TEST(PointerArray, PutOnOccupiedSlot)
{
    {
        CPointerArray<SCounted> owning(4, true);
        Fill(owning, {1, 2});
        EXPECT_EQ(owning.Put(new SCounted(7), 1), 1);
        EXPECT_EQ(owning.liveCount, 2);
        EXPECT_EQ(SCounted::alive, 2);
        EXPECT_EQ(Values(owning), (std::vector<int>{1, 7}));
    }
    EXPECT_EQ(SCounted::alive, 0);

    SCounted a(1), b(2), c(3);
    CPointerArray<SCounted> borrowing(4, false);
    borrowing.Put(&a, 0);
    borrowing.Put(&b, 1);
    EXPECT_EQ(borrowing.Put(&c, 1), 1);
    EXPECT_EQ(borrowing.liveCount, 2);
    EXPECT_EQ(SCounted::alive, 3);
    borrowing.RemoveAt(0);
    borrowing.Clear();
    borrowing.Free();
    EXPECT_EQ(SCounted::alive, 3);
}

// Removing keeps a dense array dense: later elements move down; usedCount stays.
TEST(PointerArray, RemoveAt)
{
    struct Case {
        const char* name;
        std::vector<int> before;
        int index;
        std::vector<int> after;
        int live;
    };
    const Case cases[] = {
        {"middle of three", {1, 2, 3}, 1, {1, 3, 0}, 2},
        {"first of three", {1, 2, 3}, 0, {2, 3, 0}, 2},
        {"last of three", {1, 2, 3}, 2, {1, 2, 0}, 2},
        {"empty slot", {1, 0, 3}, 1, {1, 0, 3}, 2},
        {"out of range", {1, 2}, 5, {1, 2}, 2},
        {"negative", {1, 2}, -1, {1, 2}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPointerArray<SCounted> array(4, true);
        Fill(array, c.before);
        array.RemoveAt(c.index);
        EXPECT_EQ(Values(array), c.after);
        EXPECT_EQ(array.liveCount, c.live);
        EXPECT_EQ(array.usedCount, static_cast<int>(c.before.size()));
        EXPECT_EQ(SCounted::alive, c.live);
    }
}

// Clear empties the slots and keeps the block; Free gives the block back; both delete owned elements.
TEST(PointerArray, ClearAndFree)
{
    CPointerArray<SCounted> array(2, true);
    Fill(array, {1, 2, 3});
    SCounted** block = array.slots;
    array.Clear();
    EXPECT_EQ(SCounted::alive, 0);
    EXPECT_EQ(array.slots, block);
    EXPECT_EQ(array.usedCount, 3);
    EXPECT_EQ(array.liveCount, 0);
    EXPECT_EQ(Values(array), (std::vector<int>{0, 0, 0}));
    Fill(array, {4});
    array.Free();
    EXPECT_EQ(SCounted::alive, 0);
    EXPECT_EQ(array.slots, nullptr);
    EXPECT_EQ(array.Put(new SCounted(5)), 0);
    EXPECT_EQ(array.capacity, 2);
}

// Entries of polymorphic lists are deleted through their own destructors.
TEST(PointerArray, DeletesThroughVirtualDestructors)
{
    {
        CPointerArray<SCounted> array(2, true);
        array.PutObject(new SDerived(1));
        array.PutObject(new SDerived(2));
        array.DeleteAllObjects();
    }
    EXPECT_EQ(SCounted::alive, 0);
}

// The string map visits keys in byte order, keeps the first value of a key, and answers -1 for absent keys.
TEST(StringMap, OrderFindAndDuplicates)
{
    for (bool owns : {true, false}) {
        SCOPED_TRACE(owns ? "owning" : "borrowing");
        CStringMap map(owns);
        std::string key = "b";
        map.Insert(key.c_str(), 2);
        key = "changed";  // the map keeps its own copy
        map.Insert("a", 1);
        map.Insert("\xC3\xA9t\xC3\xA9", 5);
        map.Insert("Z", 4);
        map.Insert("a", 9);
        map.Insert(nullptr, 3);
        const char* k = nullptr;
        std::vector<std::pair<std::string, int>> seen;
        for (int v = map.First(&k); k; v = map.Next(&k))
            seen.emplace_back(k, v);
        EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"Z", 4}, {"a", 1}, {"b", 2}, {"\xC3\xA9t\xC3\xA9", 5}}));
        EXPECT_EQ(map.Next(&k), -1);
        EXPECT_EQ(k, nullptr);
        EXPECT_EQ(map.Find("b"), 2);
        EXPECT_EQ(map.Find("B"), -1);
        EXPECT_EQ(map.Find(nullptr), -1);
        EXPECT_EQ(map.Seek("a"), 1);
        EXPECT_EQ(map.Next(&k), 2);
        EXPECT_STREQ(k, "b");
        EXPECT_EQ(map.Seek("q"), -1);
        EXPECT_EQ(map.Next(nullptr), -1);
        map.Clear();
        EXPECT_EQ(map.First(&k), -1);
        EXPECT_EQ(k, nullptr);
    }
}

// Removing the entry under the cursor lets the walk go on with the entry after it.
// Append gives the map Insert gives, whether the keys come in key order or not; bytes above 0x7F
// sort after ASCII, as strcmp sorts them.
TEST(StringMap, AppendKeepsKeyOrderForAnyInput)
{
    const std::vector<std::string> keys{"/t/a", "/t/a.jpg", "/t/a/z.jpg", "/t/a-b", "/t/\xC3\xA9.jpg", "/t/a", "/t/B"};
    CStringMap inserted(true), appended(true);
    for (const std::string& key : keys) {
        inserted.Insert(key.c_str(), 1);
        appended.Append(key.c_str(), 1);
    }
    appended.Append(nullptr, 1);
    auto walk = [](CStringMap& map) {
        std::vector<std::string> out;
        const char* key = nullptr;
        for (map.First(&key); key; map.Next(&key))
            out.emplace_back(key);
        return out;
    };
    const std::vector<std::string> order = walk(inserted);
    EXPECT_EQ(walk(appended), order);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end(), [](const std::string& a, const std::string& b) {
        return std::strcmp(a.c_str(), b.c_str()) < 0;
    }));
    EXPECT_EQ(order.size(), 6u);
}

TEST(StringMap, RemoveDuringWalk)
{
    CStringMap map(true);
    for (const char* key : {"a", "b", "c", "d"})
        map.Insert(key, key[0]);
    std::string visited;
    const char* k = nullptr;
    for (map.First(&k); k; map.Next(&k)) {
        visited += k;
        if (*k == 'b' || *k == 'c')
            map.Remove(k);
    }
    EXPECT_EQ(visited, "abcd");
    EXPECT_EQ(map.Find("b"), -1);
    EXPECT_EQ(map.Find("d"), 'd');
    map.Remove("zz");
    map.Remove(nullptr);
}

// The neighbours of a key are the keys next to it in byte order; the ends and absent keys give none.
TEST(StringMap, AdjacentKeys)
{
    CStringMap map(true);
    for (const char* key : {"/p/b", "/p/a", "/p/c"})
        map.Insert(key, 0);
    const char* before = "x";
    const char* after = "x";
    EXPECT_EQ(map.Adjacent("/p/b", &before, &after), 1);
    EXPECT_STREQ(before, "/p/a");
    EXPECT_STREQ(after, "/p/c");
    EXPECT_EQ(map.Adjacent("/p/a", &before, &after), 1);
    EXPECT_EQ(before, nullptr);
    EXPECT_STREQ(after, "/p/b");
    EXPECT_EQ(map.Adjacent("/p/c", &before, &after), 1);
    EXPECT_STREQ(before, "/p/b");
    EXPECT_EQ(after, nullptr);
    EXPECT_EQ(map.Adjacent("/p/bb", &before, &after), 0);
    EXPECT_EQ(before, nullptr);
    EXPECT_EQ(after, nullptr);
    // The cursor stays where the walk left it.
    const char* k = nullptr;
    map.First(&k);
    map.Adjacent("/p/c", &before, &after);
    map.Next(&k);
    EXPECT_STREQ(k, "/p/b");
}

// The string set ignores ASCII case both for order and for duplicates.
TEST(StringSet, CaseInsensitive)
{
    CStringSet set;
    EXPECT_EQ(set.First(), nullptr);
    for (const char* text : {"Photo", "photo", "b", "A", "PHOTO", "c_d", "C"})
        set.Add(text);
    set.Add(nullptr);
    std::vector<std::string> seen;
    for (const char* s = set.First(); s; s = set.Next())
        seen.emplace_back(s);
    EXPECT_EQ(seen, (std::vector<std::string>{"A", "b", "C", "c_d", "Photo"}));
    EXPECT_EQ(set.Next(), nullptr);
    set.RemoveAll();
    EXPECT_EQ(set.First(), nullptr);
}
