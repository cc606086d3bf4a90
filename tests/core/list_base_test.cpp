// The base of the list: which of the file's lines the list still holds and
// where, and what the user's removals and replacements took from it. The
// list and the base are driven together, as the window's commands do.
#include "core/list_base.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/entry_list.h"
#include "core/hosts_merge.h"

namespace tarvolin::core {
namespace {

class ListBaseTest : public ::testing::Test {
 protected:
  // The file read: its lines are the list and the base.
  void Read(const std::vector<std::string>& lines) {
    list_.Clear();
    for (const std::string& line : lines) list_.Append(line);
    base_.Synced(list_.Count());
  }
  void Remove(std::size_t index) {
    base_.BeforeRemove(list_, index);
    list_.Remove(index);
  }
  void Replace(std::size_t index, const std::string& text) {
    base_.BeforeReplace(list_);
    list_.Replace(index, text);
  }
  // What the list holds for each base line, removed ones marked with "-".
  std::vector<std::string> Ours() const {
    std::vector<std::string> ours;
    for (std::size_t line = 0; line < base_.Count(); ++line) {
      const OurLine our = base_.OurOf(list_, line);
      ours.push_back((our.removed ? "-" : "") + std::string(our.text));
    }
    return ours;
  }
  std::vector<std::size_t> ListIndices() const {
    std::vector<std::size_t> indices;
    for (std::size_t line = 0; line <= base_.Count(); ++line) {
      indices.push_back(base_.ListIndexOf(line));
    }
    return indices;
  }

  EntryList list_;
  ListBase base_;
};

TEST_F(ListBaseTest, ASyncedListIsTheBaseAsItStands) {
  Read({"a", " b ", "c"});
  EXPECT_EQ(base_.Count(), 3u);
  EXPECT_EQ(base_.InList(), 3u);
  EXPECT_EQ(base_.Syncs(), 1u);
  EXPECT_FALSE(base_.Edited(list_));
  EXPECT_EQ(Ours(), (std::vector<std::string>{"a", " b ", "c"}));
  EXPECT_EQ(ListIndices(), (std::vector<std::size_t>{0, 1, 2, 3}));
  // Byte for byte, the line end included.
  EXPECT_TRUE(base_.LineIs(list_, 1, " b "));
  EXPECT_FALSE(base_.LineIs(list_, 1, "b"));
  EXPECT_FALSE(base_.LineIs(list_, 1, {" b ", LineEnd::kCrLf}));
  EXPECT_EQ(base_.HashOf(list_, 1), LineHash(" b "));
}

// Removals in any order map each base line to its list index (or the next
// kept line's), and keep the removed texts as they went.
TEST_F(ListBaseTest, RemovalsMapBaseLinesToListIndices) {
  Read({"l0", "l1", "l2", "l3", "l4", "l5"});
  Remove(1);  // l1
  Remove(2);  // l3, now at index 2
  Remove(0);  // l0
  Remove(2);  // l5, the last
  EXPECT_EQ(base_.Count(), 6u);
  EXPECT_EQ(base_.InList(), 2u);
  EXPECT_TRUE(base_.Edited(list_));
  EXPECT_EQ(Ours(), (std::vector<std::string>{"-l0", "-l1", "l2", "-l3", "l4", "-l5"}));
  EXPECT_EQ(ListIndices(), (std::vector<std::size_t>{0, 0, 0, 1, 1, 2, 2}));
  // The hashes of the lines as the file held them stay, removed or not.
  EXPECT_TRUE(base_.LineIs(list_, 3, "l3"));
  EXPECT_EQ(base_.HashOf(list_, 4), LineHash("l4"));
}

// Entries appended since are not the base's: removing one leaves the base
// as it was, and the list is edited only while it holds one.
TEST_F(ListBaseTest, AppendedEntriesAreNotTheBases) {
  Read({"a", "b"});
  list_.Append("new");
  EXPECT_TRUE(base_.Edited(list_));
  Remove(2);
  EXPECT_EQ(base_.InList(), 2u);
  EXPECT_EQ(Ours(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(ListIndices(), (std::vector<std::size_t>{0, 1, 2}));
  // Once a base line is noted the list counts as edited, appended or not.
  EXPECT_TRUE(base_.Edited(list_));
}

// A replacement keeps the base's line as the file held it, and the list's
// new text as what the user holds for it.
TEST_F(ListBaseTest, AReplacedLineKeepsWhatTheFileHeld) {
  Read({"10.0.0.1 a", "10.0.0.2 b"});
  Replace(1, "10.0.0.9 b");
  EXPECT_TRUE(base_.Edited(list_));
  EXPECT_TRUE(base_.LineIs(list_, 1, "10.0.0.2 b"));
  EXPECT_FALSE(base_.LineIs(list_, 1, " 10.0.0.2 b"));
  EXPECT_FALSE(base_.LineIs(list_, 1, {"10.0.0.2 b", LineEnd::kNone}));
  EXPECT_FALSE(base_.LineIs(list_, 1, "10.0.0.9 b"));
  EXPECT_EQ(base_.HashOf(list_, 1), LineHash("10.0.0.2 b"));
  EXPECT_EQ(Ours(), (std::vector<std::string>{"10.0.0.1 a", "10.0.0.9 b"}));

  // A new sync makes the list the base again.
  base_.Synced(list_.Count());
  EXPECT_EQ(base_.Syncs(), 2u);
  EXPECT_FALSE(base_.Edited(list_));
  EXPECT_TRUE(base_.LineIs(list_, 1, "10.0.0.9 b"));
  EXPECT_EQ(ListIndices(), (std::vector<std::size_t>{0, 1, 2}));
}

}  // namespace
}  // namespace tarvolin::core
