// The small interfaces through which the core drives what it does not own:
// the main window's controls, message boxes, the file system, the event loop,
// the socket layer and resolver, the preferences, the sound and the shell.
//
// Every method is called on the event-loop thread only. Paths handed to the
// file system are DOS paths ("c:\windows\hosts"); the implementation maps them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace tarvolin::core {

// ---------------------------------------------------------------------------
// Message boxes.

// The buttons-and-icon value of a message box.
enum MessageFlags : int {
  kMbOk = 0,              // one OK button, no icon
  kMbYesNo = 4,           // Yes and No, no icon
  kMbOkCritical = 16,     // OK with the critical (stop) icon
  kMbYesNoQuestion = 36,  // Yes and No with the question icon
  kMbOkExclamation = 48,  // OK with the exclamation icon
  kMbOkInformation = 64,  // OK with the information icon
};

// What a message box answers.
enum MessageAnswer : int { kIdOk = 1, kIdYes = 6, kIdNo = 7 };

inline constexpr const char* kAppTitle = "Tarvolin";

class MessageBox {
 public:
  virtual ~MessageBox() = default;
  // Shows a modal box and returns the button pressed (kIdOk, kIdYes, kIdNo).
  // The text may hold a lone carriage return, which starts a new line.
  virtual int Show(const std::string& text, int flags, const std::string& title) = 0;
};

// ---------------------------------------------------------------------------
// Controls.

class TextField {
 public:
  virtual ~TextField() = default;
  virtual std::string Text() const = 0;
  // Setting the text raises the field's change handler like a user's edit.
  virtual void SetText(const std::string& text) = 0;
  // A locked field is read-only for the user; the program still sets it.
  virtual void SetLocked(bool locked) = 0;
};

class Button {
 public:
  virtual ~Button() = default;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool IsEnabled() const = 0;
};

// The four option buttons of the entry frame; at most one is selected.
enum class Option { kNone, kVerifyAll, kFindIp, kDelete, kManual };

class OptionGroup {
 public:
  virtual ~OptionGroup() = default;
  virtual Option Selected() const = 0;
};

// Anything that can be shown and hidden: the two lists.
class Visibility {
 public:
  virtual ~Visibility() = default;
  virtual void SetVisible(bool visible) = 0;
  virtual bool IsVisible() const = 0;
};

class Caption {
 public:
  virtual ~Caption() = default;
  virtual void SetCaption(const std::string& caption) = 0;
};

class ProgressBar {
 public:
  virtual ~ProgressBar() = default;
  virtual void SetVisible(bool visible) = 0;
  // 0 to 100; the bar rounds to its own position.
  virtual void SetValue(float value) = 0;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual void SetFlashing(bool flashing) = 0;
};

// The open-file dialog. Its filter and file name stay set between uses.
class FileDialog {
 public:
  virtual ~FileDialog() = default;
  // Filter text in the form "Caption (*.ext)|*.ext".
  virtual void SetFilter(const std::string& filter) = 0;
  // Shows the dialog. Returns true when the user chose a file, which is then
  // the file name; false on cancel, leaving the file name as it was.
  virtual bool ShowOpen() = 0;
  virtual std::string FileName() const = 0;
  virtual void SetFileName(const std::string& name) = 0;
};

// ---------------------------------------------------------------------------
// The event loop.

class EventLoop {
 public:
  virtual ~EventLoop() = default;
  // Lets the window handle the events that are waiting, once.
  virtual void Yield() = 0;
  // Keeps handling events until ready() answers true. ready() is polled on
  // the event-loop thread; work finishing on another thread must make it true
  // and may wake the loop.
  virtual void WaitUntil(const std::function<bool()>& ready) = 0;
};

// ---------------------------------------------------------------------------
// The file system, in DOS paths.

struct IoResult {
  bool ok = true;
  std::string reason;  // the system's reason when !ok, e.g. "Permission denied"
  // The change was refused for want of rights, and none were given.
  bool rights_refused = false;
  // The file no longer held what the new contents were made from.
  bool changed_meanwhile = false;
  static IoResult Ok() { return {}; }
  static IoResult Fail(std::string why) { return {false, std::move(why), false, false}; }
  static IoResult Refused(std::string why) { return {false, std::move(why), true, false}; }
  static IoResult ChangedMeanwhile(std::string why) { return {false, std::move(why), false, true}; }
};

// Which version of a file stands at a path, told cheaply: its identity, size
// and times. A different stamp means the file may have changed (only its
// contents can tell); the same stamp means it did not, but for a rewrite in
// place of the same size within the time granularity of the file system.
struct FileStamp {
  bool known = false;  // false: no file there, or it could not be looked at
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified_ns = 0;  // since the epoch, on the file system's clock
  int64_t changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// What a file held when new contents were made from it: nothing, or bytes of
// this size and ContentHash (core/content_hash.h).
struct HeldContents {
  bool exists = false;
  uint64_t size = 0;
  uint64_t hash = 0;
  // The file's stamp when it was read, when it stood still during the read:
  // a replace may take the same stamp for the same contents without reading
  // them again. Not part of what the file held.
  FileStamp stamp{};
  bool operator==(const HeldContents& other) const {
    return exists == other.exists && size == other.size && hash == other.hash;
  }
};

// The new contents of a file, handed over a piece at a time, so that a large
// file need not be built whole in memory before it is written.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The number of bytes that all the pieces add up to.
  virtual std::size_t Size() const = 0;
  // Starts the pieces over from the first (a write that must begin again).
  virtual void Rewind() = 0;
  // Sets piece to the next piece, valid until the next call; false at the end.
  virtual bool Next(std::string_view& piece) = 0;
  // What the file held when these contents were made from it, when known.
  virtual const HeldContents* MadeFrom() const { return nullptr; }
};

// The bytes of one string as a single piece.
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string_view bytes) : bytes_(bytes) {}
  std::size_t Size() const override { return bytes_.size(); }
  void Rewind() override { given_ = false; }
  bool Next(std::string_view& piece) override {
    if (given_ || bytes_.empty()) return false;
    given_ = true;
    piece = bytes_;
    return true;
  }

 private:
  std::string_view bytes_;
  bool given_ = false;
};

// The hosts file lives in a system directory. Where a change to it (a
// replace, move or removal of the hosts file or its aside name) is refused
// for want of rights, an implementation may ask the system for them, and
// while the user answers it lets the event loop run: callers guard the list
// against changes during such a call.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The Windows directory as the platform reports it ("c:\windows").
  virtual std::string WindowsDirectory() = 0;
  // The file-name search: the name (without directory) of the ordinary file
  // at the path, or "" for a missing file or a directory.
  virtual std::string FindFileName(const std::string& path) = 0;
  // Renames from to to; fails, changing nothing, when to exists or from is
  // missing.
  virtual IoResult MoveFile(const std::string& from, const std::string& to) = 0;
  // Removes the file; fails when it is missing or may not be removed.
  virtual IoResult RemoveFile(const std::string& path) = 0;
  // Swaps the two names at once, where the file system can: each file keeps
  // itself (owner, mode, attributes) under the other's name, and neither
  // name is missing meanwhile. Fails, changing nothing, where it cannot.
  virtual IoResult ExchangeFiles(const std::string& /*a*/, const std::string& /*b*/) {
    return IoResult::Fail("the names cannot be swapped here");
  }
  // Creates an empty file when nothing exists at the path; never empties one.
  virtual IoResult CreateIfMissing(const std::string& path) = 0;
  // Reads the whole file as bytes.
  virtual IoResult ReadFile(const std::string& path, std::string& bytes) = 0;
  // Reads the file a piece at a time, handing each piece in order to take,
  // which answers false to stop early. Without a reader of its own an
  // implementation reads the whole file and hands it over as one piece.
  virtual IoResult ReadPieces(const std::string& path,
                              const std::function<bool(std::string_view)>& take) {
    std::string bytes;
    IoResult result = ReadFile(path, bytes);
    if (result.ok && !bytes.empty()) take(bytes);
    return result;
  }
  // Replaces the file's contents with what source gives, safely: a reader
  // sees the old file or the new one, never a part. Keeps its permissions
  // and owner; a symbolic link stays a link and the file it names is
  // replaced. When source tells what it was made from, the file is replaced
  // only while it still holds that: checked after the new contents are
  // written and synced, right before they take the file's place (the same
  // stamp, else the same size and hash); otherwise the replace fails with
  // changed_meanwhile, changing nothing.
  virtual IoResult ReplaceFileFrom(const std::string& path, ByteSource& source) = 0;
  // The same with the new contents at hand.
  IoResult ReplaceFile(const std::string& path, std::string_view bytes) {
    StringSource source(bytes);
    return ReplaceFileFrom(path, source);
  }
  // The path as the operating system sees it, for messages.
  virtual std::string NativePath(const std::string& path) = 0;
  // The stamp of the file at the path now (a symbolic link followed); not
  // known for a missing file, or where the implementation cannot tell.
  virtual FileStamp Stamp(const std::string& /*path*/) { return {}; }
  // The file system's clock: the modification time that a change made now
  // would carry, in ns since the epoch; 0 where the implementation has none.
  virtual int64_t ClockNs() { return 0; }
};

class EntryList;

// The hosts file read and split into a list's entries ahead of time (on a
// thread of its own, while the program starts), for the start-up's read.
class HostsFileAhead {
 public:
  virtual ~HostsFileAhead() = default;
  // When the file at path was read ahead and is still the file it was read
  // from, unchanged: moves its entries into list (which is empty), sets
  // crlf as the read found the line ends and held to what the file held
  // (its size and ContentHash, core/content_hash.h), and returns true.
  // Otherwise returns false, and the file is read as usual. True at most
  // once.
  virtual bool Take(const std::string& path, EntryList& list, bool& crlf, HeldContents& held) = 0;
};

// ---------------------------------------------------------------------------
// Name resolution: the socket layer, the look-up and the dial-up test.

// The result of the last look-up, held by the main window.
struct LookupState {
  std::string ip_number;  // `IpNumber`
  int16_t problem = 0;    // `Problem`
};

// The address a failed look-up leaves outside the Find Ip mode.
inline constexpr const char* kFailedAddress = "0.0.0.0";

// How many look-ups a long command keeps on their way at once: it prefetches
// the names this many ahead of the one in hand, and a session keeps at most
// this many prefetched look-ups unanswered.
inline constexpr std::size_t kLookupsAhead = 64;

class Network {
 public:
  virtual ~Network() = default;
  // Start and end the socket layer; either may end the program at once.
  virtual void vbWSAStartup() = 0;
  virtual void vbWSACleanup() = 0;
  // -1 when a connection is active, else 0.
  virtual int16_t IsDialUpConnected() = 0;
  // Yields, looks up site_text() trimmed, yields again, and leaves the
  // outcome in state. site_text is read after the first yield. With
  // find_ip() true at the moment of a failure, shows the failure message.
  virtual void vbGetHostByName(const std::function<std::string()>& site_text,
                               const std::function<bool()>& find_ip, LookupState& state) = 0;
  // Starts the look-up of a name that a later vbGetHostByName will ask for,
  // so that several answers can be on their way at once. Optional.
  virtual void Prefetch(const std::string& /*trimmed_name*/) {}
  // Drops every prefetched answer not yet asked for.
  virtual void DropPrefetches() {}
  // With true, the program is ending: the look-up in hand, and every later
  // one, returns at once as failed (Problem 1, IpNumber kept) without a
  // message; with false (an end that did not happen) look-ups work again.
  virtual void AbandonLookups(bool /*abandon*/) {}
};

// ---------------------------------------------------------------------------
// Preferences, sound, and the program shell.

// The current preferences as the Preferences window holds them.
class Preferences {
 public:
  virtual ~Preferences() = default;
  // LoadPreferences: reads the INI file into the window's controls.
  virtual void Load() = 0;
  // Read at the end of Verify all; create the window hidden when needed.
  virtual bool SoundEnabled() = 0;
  virtual std::string SoundFile() = 0;
  virtual bool FlashEnabled() = 0;
};

class Sound {
 public:
  virtual ~Sound() = default;
  // Plays the file and returns when it has ended; reports nothing.
  virtual void PlaySync(const std::string& file) = 0;
};

// What the core asks of the program around it.
class Shell {
 public:
  virtual ~Shell() = default;
  virtual void SetCaption(const std::string& caption) = 0;
  // The running program's directory (DOS form, no final backslash unless a
  // root) and file name without extension.
  virtual std::string ProgramDirectory() = 0;
  virtual std::string ProgramName() = 0;
  // The directory that holds the program's settings (DOS form, like
  // ProgramDirectory): the program's own where it may keep them there.
  virtual std::string ConfigurationDirectory() { return ProgramDirectory(); }
  // Help engine: HELP_CONTENTS and HELP_QUIT.
  virtual void HelpContents(const std::string& help_file) = 0;
  virtual void HelpQuit() = 0;
  // Shows the Preferences window (creating it when needed), then hides the main window.
  virtual void ShowPreferences() = 0;
  // Ends the program normally after ExitProgram or the frame close.
  virtual void EndProgram() = 0;
  // What the hosts file holds while Verify all keeps the user's file aside
  // (the run's reduced file), or null once it no longer does: an ending that
  // cannot take the program's own steps may then put the aside file over it.
  virtual void HostsFileReduced(const HeldContents* /*held*/) {}
};

}  // namespace tarvolin::core
