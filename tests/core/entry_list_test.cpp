#include "core/entry_list.h"

#include <gtest/gtest.h>

namespace tarvolin::core {
namespace {

TEST(EntryListTest, FindEntryIsAFirstSuffixMatchOnTrimmedEntries) {
  EntryList list;
  list.Append("10.0.0.1  mailalpha   ");
  list.Append("10.0.0.2  alpha");
  EXPECT_EQ(list.FindEntry("alpha"), 0);
  EXPECT_EQ(list.FindEntry("Alpha"), -1);
  EXPECT_EQ(list.FindEntry("alpha "), -1);
  EXPECT_EQ(list.FindEntry("   "), -1);
  EXPECT_EQ(list.FindWholeWord("alpha"), 1);
  EXPECT_EQ(EntryList().FindEntry("x"), -1);
}

}  // namespace
}  // namespace tarvolin::core
