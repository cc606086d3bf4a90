// The main window's state and every command behind its controls, toolbar and
// frame, written against the interfaces of core/interfaces.h.
//
// The commands are split by subject:
//   main_core.cpp       construction, the busy guard, pending endings
//   hosts_file.cpp      reading, writing, locating the hosts file; refresh, save, exit
//   startup.cpp         start-up, toolbar dispatch, tray icon click
//   entry_commands.cpp  options, list click, Go, Add, Find Ip, Delete, Manual add
//   verify_all.cpp      Verify all and the stop key
//   aside_file.cpp      the hosts file kept aside during Verify all, and its return
//   bookmarks.cpp       the three imports and the merge
// What they build on has files of its own: the list (entry_list.h) and its
// index (suffix_index.h), an entry's words (entry_words.h), the hosts file's
// text (hosts_text.h, hosts_lines.h), the merge with other programs' changes
// (list_base.h, hosts_merge.h) and the hash of what a write was made from
// (content_hash.h), the bookmark field reader (field_reader.h)
// and hosts (bookmark_hosts.h, listed_hosts.h), and what the look-ups share
// (lookups.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backups.h"
#include "core/entry_list.h"
#include "core/interfaces.h"
#include "core/list_base.h"

namespace tarvolin::core {

// The main window's controls that the commands drive.
struct MainControls {
  TextField* site = nullptr;        // SiteAddressT
  TextField* ip = nullptr;          // IpNumberT
  Button* go = nullptr;             // GoB
  Button* add = nullptr;            // AddB
  OptionGroup* options = nullptr;   // VerifyAllOpt, FindIpOpt, DeleteOpt, ManualOpt
  Visibility* list1 = nullptr;      // List1, the hosts list's view
  Visibility* list2 = nullptr;      // List2, the staging list's view
  Caption* frame1 = nullptr;        // Frame1 around the two lists
  ProgressBar* progress = nullptr;  // ProBar1
  TrayIcon* tray = nullptr;         // TrayIcon1
  FileDialog* dialog = nullptr;     // Dialog1
  MessageBox* messages = nullptr;
};

// What the commands use besides the controls.
struct MainServices {
  FileSystem* files = nullptr;
  EventLoop* loop = nullptr;
  Network* network = nullptr;
  Preferences* preferences = nullptr;
  Sound* sound = nullptr;
  Shell* shell = nullptr;
  HostsFileAhead* ahead = nullptr;  // optional
  Backups* backups = nullptr;       // optional: no backups without
};

// Fixed names of the hosts file and of its aside name during Verify all.
inline constexpr const char* kHostsPath = "c:\\windows\\hosts";
inline constexpr const char* kAsidePath = "c:\\windows\\host";

// Frame1 captions.
inline constexpr const char* kCaptionHostsDesign = "Host file entries";
inline constexpr const char* kCaptionHosts = "Hosts file entries";
inline constexpr const char* kCaptionStaged = "Press Add button to merge or Refresh to ignor";

class MainCore {
 public:
  MainCore(const MainControls& controls, const MainServices& services);
  MainCore(const MainCore&) = delete;
  MainCore& operator=(const MainCore&) = delete;

  // ---- Lists and shared state ------------------------------------------
  EntryList& Hosts() { return hosts_; }      // List1
  EntryList& Staging() { return staging_; }  // List2
  const std::string& HostsPath() const { return hosts_path_; }
  void SetHostsPath(std::string path) { hosts_path_ = std::move(path); }
  const std::string& IniPath() const { return ini_path_; }
  const std::string& HelpFilePath() const { return help_file_path_; }
  int16_t Saved() const { return saved_; }
  void SetSaved(int16_t value) { saved_ = value; }
  int16_t StopRequested() const { return stop_requested_; }
  LookupState& Lookup() { return lookup_; }
  // True while Verify all, an import or the merge is running (yielding), or
  // while the hosts file is being changed (which may wait for the user).
  bool Busy() const { return busy_depth_ > 0; }
  // Whether the list holds entries removed, replaced or appended since it
  // last agreed with the hosts file.
  bool ListEdited() const { return base_.Edited(hosts_); }
  // Takes the list, filled directly, as what the hosts file holds.
  void SetListSynced() { base_.Synced(hosts_.Count()); }
  // The user's removal and replacement of an entry: a later write carries
  // them over into a file that another program changed meanwhile. Every
  // removal and replacement of the hosts list goes through these.
  void RemoveEntry(std::size_t index);
  void ReplaceEntry(std::size_t index, std::string_view text);

  // The commands are named for what they do; the controls that call them
  // keep their object names (GoB, AddB, List1, Toolbar1...).

  // ---- Start-up, toolbar, tray ------------------------------------------
  // The start-up: help path, caption, preferences, then the hosts file.
  void StartUp();
  // Runs the command of a toolbar key: "pref", "help", "stop", "exit",
  // "refresh", "save", "ie4", "net" or "opera", letter case counting; any
  // other key does nothing.
  void RunToolbarKey(std::string_view key);
  void TrayIconClicked();  // switches flashing off; the view restores the window

  // ---- Hosts file lifecycle ---------------------------------------------
  // Puts a hosts file kept under the aside name "c:\windows\host" back:
  // renamed when no hosts file exists; written over the hosts file when that
  // holds nothing but lines of the aside file (the reduced file of a Verify
  // all run, or a part of it); merged with one into which another program
  // wrote lines of its own meanwhile. Tells the user when it merged or
  // failed. True when it wrote the two merged as the hosts file.
  bool RecoverAsideFile();
  void LocateHostsFile();
  void ReadHostsFile();
  // Writes the whole list; on failure shows the reason and returns false.
  // When another program changed the file since the list last agreed with
  // it, the two sets of changes are merged, the list then shows the file as
  // written, and the user is told.
  bool WriteListToFile();
  // Another program may have changed the hosts file: while the list holds
  // no change of its own, no loop runs and the staging list is not shown,
  // the list follows the file, silently.
  void HostsFileChanged();
  void RefreshList();
  void SaveList();
  // Asks whether to save when Saved is 1, and saves on Yes. Returns false
  // when the save was wanted but failed: the program must not end then.
  bool ConfirmSaveOnExit();
  void ExitProgram();
  // The frame close. Returns false when the close must wait (a change of
  // the hosts file waits for the user's rights; the program ends once it is
  // done), or when the program stays open after a failed save.
  bool CloseFrame();
  // A termination signal (SIGTERM, SIGINT, SIGHUP): the program ends the
  // orderly way, at once, without the save question: a running loop stops,
  // the aside file is put back or merged as at the exit, and nothing that the
  // user has not saved is written. No message is shown.
  void EndOnSignal();
  // The process is ending without the program's own ending (its display
  // connection was lost): puts the aside file back or merges it as at the
  // exit, without a message; the rest is left to the process's end.
  void RecoverAtProcessEnd();

  // ---- Entry commands ---------------------------------------------------
  // An option chosen (the view has selected it): sets Go, Add and whether
  // the address field may be typed in. Verify all, Find Ip and Delete are
  // done by Go; Manual add by Add.
  void ChooseVerifyAll();
  void ChooseFindIp();
  void ChooseDelete();
  void ChooseManualAdd();
  // An entry of the hosts list picked: its host and address fill the fields.
  void PickEntry(std::size_t index);
  // The Go key: runs the selected option's command (Verify all, Find Ip, Delete).
  void RunSelectedOption();
  // The Add key: the Manual add, the merge of the staged hosts, or the add of the
  // site just looked up.
  void AddToList();
  // Enable, and disable, both commands: Go and Add.
  void EnableCommands();
  void DisableCommands();

  // ---- Verify all ---------------------------------------------------------
  // Returns false when it ended early (no connection, empty list).
  bool VerifyAll();
  void RequestStop();  // the stop key

  // ---- Bookmark import and merge ------------------------------------------
  void ImportNetscapeBookmarks();
  void ImportOperaHotList();
  void ImportFavourites();
  void MergeStagedHosts();

 private:
  // Marks a yielding loop as running; on leaving the outermost one, carries
  // out an exit or frame close that arrived meanwhile.
  class BusyScope {
   public:
    explicit BusyScope(MainCore& core);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

   private:
    MainCore& core_;
  };
  // Counts a change of the hosts file under way: the list must not change
  // meanwhile, since the change may wait for the user.
  class WritingScope {
   public:
    explicit WritingScope(int& writing) : writing_(writing) { ++writing_; }
    ~WritingScope() { --writing_; }
    WritingScope(const WritingScope&) = delete;
    WritingScope& operator=(const WritingScope&) = delete;

   private:
    int& writing_;
  };
  enum class PendingEnd { kNone, kExit, kFrameClose, kSignal };
  void RunPendingEnd();
  bool EndAfterFrameClose();
  // The steps of an exit or frame close once nothing waits for the user's
  // rights: a running loop stops at once (look-ups in flight abandoned), the
  // aside file goes back, then the save question (ask), then the end.
  // False when the program stays open after a failed save.
  bool EndNow(bool ask, bool help_quit);
  // Stops a running loop for an ending: no look-up is waited for.
  void StopForEnd();
  // Whether an end must wait: a change of the hosts file waits for rights.
  bool EndMustWait() const { return writing_ > 0; }

  // Returns false when it stopped before the look-up (empty site, no connection).
  bool FindIp();
  void Delete();
  void ManualAdd();
  void AddAfterLookup();
  // The staging of the Netscape and Opera imports, the hosts in the order
  // they are handled (see bookmarks.cpp).
  void StageHosts(const std::vector<std::string_view>& hosts);
  // Reads a bookmark file picked in the dialog; shows the reason on failure.
  bool ReadBookmarkFile(const std::string& name, std::string& bytes);
  // The dialog of the Netscape and Opera imports with its filter; on a chosen
  // file its name is cleared and the file read. False: nothing to import.
  bool PickStagingFile(const char* filter, std::string& bytes);

  void Message(const std::string& text, int flags = kMbOk);

  // Reads the hosts file into the list; says so when it cannot. Returns
  // what the file held, nothing when it could not be read.
  HeldContents LoadHostsFile();
  // Reads the hosts file into the list again when it holds other lines.
  void FollowFile();
  // When the file holds what the list last followed (followed_) with more
  // bytes after it, adds the lines of those bytes (taking up again a last
  // line left without its line end). True when the list then agrees with
  // the file, also when it was unchanged; false when the file must be read
  // whole.
  bool FollowGrowth();
  // Whether the hosts file still holds the lines the list last agreed with.
  // The same, it sets the list's line ends to the file's, and held (when
  // given) to what the file holds; missing, held says so.
  enum class FileState { kSame, kChanged, kMissing, kUnreadable };
  FileState CompareWithFile(HeldContents* held = nullptr);
  // Writes the list's entries to the hosts path, made from what the file
  // held when known; shows the reason on failure, but for a change by
  // another program meanwhile that a later try may merge.
  enum class Written { kDone, kFailed, kChangedMeanwhile };
  Written WriteEntries(const EntryList& list, bool crlf, const HeldContents* made_from);
  Written WriteFrom(ByteSource& source);
  // Merges the user's edits with another program's changes of the file and
  // writes the result; the list then shows the file as written.
  Written MergeAndWrite();
  // One try of WriteListToFile. kChangedMeanwhile also when another program
  // changed the file and has not stood still since.
  Written WriteListOnce();
  // Whether the hosts file has stood still for a moment since another
  // program last changed it (a file this program wrote last counts as still).
  bool FileStill();
  // Lets the window run until the hosts file stands still; false when it
  // did not before the time a write may wait since started ran out.
  bool WaitUntilFileStill(int64_t started);
  // A write waits this long after another program's last change, and gives
  // up after this many tries or this long (ns on the file system's clock).
  static constexpr int64_t kStillNs = 300'000'000;
  static constexpr int64_t kMaxWriteWaitNs = 5'000'000'000;
  static constexpr int kMaxWriteTries = 100;
  // Moves the hosts file to its aside name for Verify all, then writes as
  // the hosts file the aside file's lines that name none of the hosts looked
  // up (words, letter case not counting), so that the rest of the system
  // keeps every other line while the run lasts.
  IoResult MoveHostsAside(const std::vector<std::string>& looked_up_hosts);
  // A Verify all answer that replaced an entry: the entry's text before, and
  // the address that replaced the old one (empty when the address stayed).
  struct VerifyAnswer {
    std::size_t index;
    std::string before;
    std::string new_address;
    std::string host;  // lower case
  };
  // Undoes the run's replacements when its name server gave one and the same
  // new address to many different hosts (see verify_all.cpp), and tells the
  // user once. Forgets the run's answers.
  void SettleVerifyAnswers();

  MainControls c_;
  MainServices s_;

  EntryList hosts_;
  EntryList staging_;
  std::string hosts_path_;
  std::string ini_path_;
  std::string help_file_path_;
  bool hosts_crlf_ = false;  // the hosts file had CR LF line ends when read
  ListBase base_;            // the file as the list last agreed with it
  FileStamp written_stamp_;  // the hosts file as this program last wrote it
  // What the hosts file held after a merge that the user was told of.
  HeldContents told_merge_;
  // What the file held when the list last followed it or found it the same;
  // it stands for the base while base_.Syncs() is still syncs.
  struct Followed {
    HeldContents held;
    uint64_t syncs = 0;
  };
  Followed followed_;
  // The entry that the last list click split into the two fields, and the
  // host it put into the site field: Delete takes that entry while the site
  // field still holds that host.
  std::size_t clicked_index_ = 0;
  std::string clicked_entry_;
  std::string clicked_host_;
  int16_t saved_ = 0;
  int16_t stop_requested_ = 0;
  LookupState lookup_;
  int busy_depth_ = 0;
  int writing_ = 0;              // the hosts file is being changed
  bool ending_ = false;          // an exit or frame close is under way
  bool follow_pending_ = false;  // the file changed while the list was busy
  bool quiet_ = false;           // an ending that shows nothing and writes no list
  PendingEnd pending_end_ = PendingEnd::kNone;
  // What the hosts file holds while a Verify all run keeps the user's file
  // aside: its reduced file, as written.
  std::optional<HeldContents> reduced_;
  // The replacements of the Verify all run under way, the number of its
  // look-ups so far, and the list's count and Saved before the run.
  std::vector<VerifyAnswer> verify_answers_;
  std::size_t verify_lookups_ = 0;
  std::size_t verify_count_ = 0;
  int16_t saved_before_verify_ = 0;
};

}  // namespace tarvolin::core
