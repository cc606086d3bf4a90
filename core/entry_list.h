// An ordered list of texts: the hosts list (List1) and the staging list (List2).
// Never sorted; a view shows exactly these entries in this order.
//
// An entry of the hosts list is a line of the file: its text exactly as the
// file holds it (blanks and tabs at either end included) and its own line
// end, so that a line the user did not change is written back as it was.
//
// Hosts files run to hundreds of thousands of lines, so the entries are kept
// in one byte arena (a file's lines where the read bytes lie).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/hosts_lines.h"
#include "core/text.h"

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

// Each large block of entries that a list is about to fill is offered to
// advise before it is first touched, so that the system can back it with large
// pages (platform::OfferLargePages): a million lines then take a few faults
// instead of thousands. Set once, before any list is filled; none by default.
using LargeBlockAdvice = void (*)(void* block, std::size_t size);
void SetLargeBlockAdvice(LargeBlockAdvice advise);

class EntryList {
 public:
  EntryList();
  ~EntryList();
  EntryList(const EntryList&) = delete;
  EntryList& operator=(const EntryList&) = delete;

  std::size_t Count() const { return slots_.size(); }
  bool Empty() const { return slots_.empty(); }
  // The entry's text, without its line end.
  std::string At(std::size_t i) const { return std::string(View(i)); }
  // The same, valid until the list changes.
  std::string_view View(std::size_t i) const { return Bytes(slots_[i].offset, slots_[i].length); }
  // How the entry's line ends in the file.
  LineEnd EndAt(std::size_t i) const { return static_cast<LineEnd>(slots_[i].end); }
  std::size_t LengthAt(std::size_t i) const { return slots_[i].length; }
  // Calls visit(trimmed text) for the entries from first on (up to end), in
  // list order. The list must not change meanwhile.
  template <typename Visit>
  void ForEachTrimmed(std::size_t first, Visit&& visit) const {
    ForEachTrimmed(first, slots_.size(), visit);
  }
  template <typename Visit>
  void ForEachTrimmed(std::size_t first, std::size_t end, Visit&& visit) const {
    const char* const kept = kept_.data();
    const char* const arena = arena_.data() - kept_.size();
    for (std::size_t i = first; i < end; ++i) {
      const Slot slot = slots_[i];
      const char* text = (slot.offset < kept_.size() ? kept : arena) + slot.offset;
      visit(TrimBlanks(std::string_view(text, slot.length)));
    }
  }

  // The line end that Append gives an entry: the file's usual one, its first
  // line end, as the file's reader sets it (LF until then). kNone leaves it
  // as it is.
  LineEnd NewLineEnd() const { return new_line_end_; }
  void SetNewLineEnd(LineEnd end) {
    if (end != LineEnd::kNone) new_line_end_ = end;
  }
  // Appends a made entry, ended by NewLineEnd().
  void Append(std::string_view text);
  // Appends a line of a file with its own line end, without telling the
  // observer; NotifyAppended(first) then tells it of everything from first
  // on. For the bulk read of a file.
  void AppendLineQuietly(std::string_view text, LineEnd end) {
    // The common case of a file's read: a text lying in the kept bytes.
    const auto at = reinterpret_cast<std::uintptr_t>(text.data());
    const auto kept = reinterpret_cast<std::uintptr_t>(kept_.data());
    if (!text.empty() && text.size() <= kMaxLength && at >= kept &&
        at + text.size() <= kept + kept_.size()) {
      slots_.push_back(Slot{static_cast<uint32_t>(at - kept), static_cast<uint32_t>(text.size()),
                            static_cast<uint32_t>(end)});
      return;
    }
    Push(Store(text, end));
  }
  void NotifyAppended(std::size_t first);
  // For the bulk read of a file into an empty list: the list keeps the
  // file's bytes, and a text that AppendLineQuietly is then given from
  // within them stays where it lies instead of being copied. Returns the kept
  // bytes, which stay put whatever is appended later. On a list that is not
  // empty the bytes are held only until NotifyAppended and texts are copied.
  std::string_view KeepReadBytes(std::string bytes);
  // Moves every entry of from into this list, which must be empty; from is
  // left empty. Tells no observer: NotifyAppended(0) does.
  void TakeEntries(EntryList& from);
  // Room for count more entries of bytes in all.
  void Reserve(std::size_t count, std::size_t bytes);
  // Appends many at once with a single notice.
  void AppendAll(const std::vector<std::string>& texts);
  // Replaces the count entries from first with every entry of from, line
  // ends included, telling the observer of a reset.
  void Splice(std::size_t first, std::size_t count, const EntryList& from);
  // Replaces the entry's text; it keeps its line end.
  void Replace(std::size_t i, std::string_view text);
  // Sets each entry's line end to the one it is written with
  // (WrittenLineEnd), once the list has been written so.
  void SettleLineEnds(LineEnd usual);
  void Remove(std::size_t i);
  void Clear();

  // Index of the first entry that has host among its names
  // (core/entry_words.h), letter case not counting; -1 when none. A comment
  // names nothing. Walks the list: a user's single command asks it.
  long FindNaming(std::string_view host) const;

  void SetObserver(ListObserver* observer) { observer_ = observer; }

 private:
  struct Slot {
    uint32_t offset;       // into kept_, then arena_ (see Bytes)
    uint32_t length : 30;  // stored bytes
    uint32_t end : 2;      // LineEnd
  };
  static constexpr std::size_t kMaxLength = (std::size_t{1} << 30) - 1;

  // The stored bytes: the kept read bytes come first, the arena after.
  std::string_view Bytes(uint32_t offset, uint32_t length) const {
    if (offset < kept_.size()) return std::string_view(kept_).substr(offset, length);
    return std::string_view(arena_).substr(offset - kept_.size(), length);
  }
  Slot Store(std::string_view text, LineEnd end);
  // Appends an entry whose text is stored in slot.
  void Push(Slot slot);
  void Release(const Slot& slot);

  std::string kept_;   // a file's bytes, read entries lying in them
  std::string loose_;  // read bytes held until NotifyAppended
  std::string arena_;
  std::size_t garbage_ = 0;  // stored bytes no slot uses any more
  LineEnd new_line_end_ = LineEnd::kLf;
  std::vector<Slot> slots_;  // in list order
  ListObserver* observer_ = nullptr;
};

}  // namespace tarvolin::core
