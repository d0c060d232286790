// The one-pointer list of cells and child nodes: growth keeps the entries in
// order, assign replaces them, clear gives back an empty list.
#include <gtest/gtest.h>

#include <vector>

#include "KV_PointerList.h"

namespace test_KV_PointerList {

using Korvalith_internal::KV_PointerList;

namespace {

std::vector<int*> Entries(const KV_PointerList<int>& list) { return std::vector<int*>(list.begin(), list.end()); }

} // namespace

TEST(KV_PointerListTest, KeepsEntriesInOrderThroughGrowthAssignAndClear)
{
    static_assert(sizeof(KV_PointerList<int>) == sizeof(void*), "one pointer wide");
    int values[40] = {};
    KV_PointerList<int> list;
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.begin(), list.end());

    std::vector<int*> expected;
    for (int& value : values)
    {
        list.push_back(&value);
        expected.push_back(&value);
        ASSERT_EQ(expected, Entries(list));
    }

    list.assign({&values[3], &values[1]});
    EXPECT_EQ((std::vector<int*>{&values[3], &values[1]}), Entries(list));
    list.push_back(&values[0]);
    EXPECT_EQ((std::vector<int*>{&values[3], &values[1], &values[0]}), Entries(list));

    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(0u, list.size());
    list.assign({&values[2]});
    EXPECT_EQ((std::vector<int*>{&values[2]}), Entries(list));
}

} // namespace test_KV_PointerList
