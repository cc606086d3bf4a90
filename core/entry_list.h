// An ordered list of texts: the hosts list (List1) and the staging list (List2).
// Never sorted; a view shows exactly these entries in this order.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolin::core {

// Told of every change, so that a view can follow the list.
class ListObserver {
 public:
  virtual ~ListObserver() = default;
  virtual void OnReset() = 0;  // cleared or refilled wholesale
  virtual void OnAppended(std::size_t first, std::size_t count) = 0;
  virtual void OnReplaced(std::size_t index) = 0;
  virtual void OnRemoved(std::size_t index) = 0;
};

class EntryList {
 public:
  std::size_t Count() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }
  const std::string& At(std::size_t i) const { return entries_[i]; }

  void Append(std::string text);
  // Appends many at once with a single notice (the file read).
  void AppendAll(std::vector<std::string> texts);
  void Replace(std::size_t i, std::string text);
  void Remove(std::size_t i);
  void Clear();

  // Index of the first entry whose blank-trimmed text ends with text (untrimmed,
  // letter case counting); -1 when text is blank once trimmed or nothing matches.
  long FindEntry(std::string_view text) const;
  // As FindEntry, but the match must start the trimmed entry or follow a blank
  // or a tab: the entry names that host as a whole word.
  long FindWholeWord(std::string_view text) const;

  void SetObserver(ListObserver* observer) { observer_ = observer; }

 private:
  std::vector<std::string> entries_;
  ListObserver* observer_ = nullptr;
};

// Removes blanks (code 32 only) at both ends.
std::string_view TrimBlanks(std::string_view text);

}  // namespace tarvolin::core
