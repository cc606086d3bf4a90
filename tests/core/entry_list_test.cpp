#include "core/entry_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvolin::core {
namespace {

TEST(EntryListTest, LinesKeepTheirBytesAndLineEnds) {
  EntryList list;
  list.AppendLineQuietly(" \t127.0.0.1 localhost \t", LineEnd::kCrLf);
  list.AppendLineQuietly(std::string(60, 'x'), LineEnd::kLf);
  list.AppendLineQuietly("", LineEnd::kNone);
  list.SetNewLineEnd(LineEnd::kCr);
  list.Append("10.0.0.1  made");
  EXPECT_EQ(list.At(0), " \t127.0.0.1 localhost \t");
  EXPECT_EQ(list.At(1), std::string(60, 'x'));
  EXPECT_EQ(list.At(2), "");
  EXPECT_EQ(list.At(3), "10.0.0.1  made");
  EXPECT_EQ(list.EndAt(0), LineEnd::kCrLf);
  EXPECT_EQ(list.EndAt(2), LineEnd::kNone);
  EXPECT_EQ(list.EndAt(3), LineEnd::kCr);
  // A replaced line keeps its line end.
  list.Replace(0, "10.0.0.2 localhost");
  EXPECT_EQ(list.EndAt(0), LineEnd::kCrLf);
}

// The bulk read keeps the file's bytes instead of copying every line; the
// list must answer exactly as if it had copied them, whatever comes after.
TEST(EntryListTest, KeptReadBytesGiveTheSameEntries) {
  std::string file;
  std::vector<std::string> plain;
  for (int i = 0; i < 200; ++i) {
    const std::string line =
        i % 9 == 0 ? "" : "10.0.0." + std::to_string(i) + "  h" + std::to_string(i) + "   ";
    file += line + "\r\n";
    plain.push_back(line);
  }
  file += std::string(70, 'x');  // longer than an entry, never cut
  plain.push_back(std::string(70, 'x'));

  for (const bool empty_before : {true, false}) {
    SCOPED_TRACE(empty_before ? "empty list" : "list with entries");
    EntryList list;
    std::vector<std::string> expected;
    if (!empty_before) {
      list.Append("first");
      expected.push_back("first");
    }
    const std::string_view kept = list.KeepReadBytes(file);
    for (std::size_t pos = 0; pos < kept.size();) {
      std::size_t end = kept.find("\r\n", pos);
      if (end == std::string_view::npos) end = kept.size();
      list.AppendLineQuietly(kept.substr(pos, end - pos), LineEnd::kCrLf);
      pos = end + 2;
    }
    list.NotifyAppended(0);
    expected.insert(expected.end(), plain.begin(), plain.end());
    for (int i = 0; i < 3000; ++i) {  // enough long texts to pack the stored bytes
      const std::size_t at = static_cast<std::size_t>(i * 7) % expected.size();
      expected[at] = std::string(600, '#') + " h" + std::to_string(i);
      list.Replace(at, expected[at]);
    }
    list.Append("10.9.9.9  h5");
    expected.push_back("10.9.9.9  h5");
    list.Remove(3);
    expected.erase(expected.begin() + 3);
    ASSERT_EQ(list.Count(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(list.At(i), expected[i]) << i;
  }
}

class CountingObserver : public ListObserver {
 public:
  void OnReset() override { events.push_back("reset"); }
  void OnAppended(std::size_t first, std::size_t count) override {
    events.push_back("append " + std::to_string(first) + "+" + std::to_string(count));
  }
  void OnReplaced(std::size_t i) override { events.push_back("replace " + std::to_string(i)); }
  void OnRemoved(std::size_t i) override { events.push_back("remove " + std::to_string(i)); }
  std::vector<std::string> events;
};

TEST(EntryListTest, ObserverHearsEveryChange) {
  EntryList list;
  CountingObserver observer;
  list.SetObserver(&observer);
  list.AppendLineQuietly("a", LineEnd::kLf);
  list.AppendLineQuietly("b", LineEnd::kLf);
  list.NotifyAppended(0);
  list.Append("c");
  list.Replace(1, "B");
  list.Remove(0);
  list.AppendAll({"d", "e"});
  list.Clear();
  EXPECT_EQ(observer.events, (std::vector<std::string>{"append 0+2", "append 2+1", "replace 1",
                                                       "remove 0", "append 2+2", "reset"}));
}

}  // namespace
}  // namespace tarvolin::core
