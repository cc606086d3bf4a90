// The main window's state and every command behind its controls, toolbar and
// frame, written against the interfaces of the window (window_controls.h,
// message_box.h), the file system (file_system.h), the network (network.h),
// the shell (shell.h) and the event loop (event_loop.h), with the controls
// and services the window hands it (core/main_controls.h).
//
// The hosts file is a document of its own (core/hosts_document.h, with
// hosts_document.cpp and hosts_aside.cpp): its path and line ends, what it
// last held, its read, follow, write with the merge and the aside file of
// Verify all. The core calls it, keeps the window's state, and turns the
// document's outcomes into the messages and Saved.
//
// The commands are split by subject:
//   main_core.cpp       construction, the busy guard, pending endings
//   hosts_file.cpp      the document's steps as the window takes them: read, follow,
//                       write, the aside file's return with their messages;
//                       refresh, save, exit
//   startup.cpp         start-up, toolbar dispatch, tray icon click
//   entry_commands.cpp  options, list click, Go, Add, Find Ip, Delete, Manual add
//   verify_all.cpp      Verify all and the stop key
//   bookmarks.cpp       the three imports and the merge
// What they build on has files of its own: the hosts document
// (hosts_document.h), the list (entry_list.h) and its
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

#include "core/entry_list.h"
#include "core/hosts_document.h"
#include "core/main_controls.h"
#include "core/message_box.h"
#include "core/network.h"

namespace tarvolin::core {

// Frame1 captions.
inline constexpr const char* kCaptionHostsDesign = "Host file entries";
inline constexpr const char* kCaptionHosts = "Hosts file entries";
inline constexpr const char* kCaptionStaged = "Press Add button to merge or Refresh to ignor";
// The status bar while a write waits for another program's.
inline constexpr const char* kStatusWaitingForWriter =
    "Waiting for another program to finish writing the hosts file";

class MainCore {
 public:
  MainCore(const MainControls& controls, const MainServices& services);
  MainCore(const MainCore&) = delete;
  MainCore& operator=(const MainCore&) = delete;

  // ---- Lists and shared state ------------------------------------------
  EntryList& Hosts() { return hosts_; }      // List1
  EntryList& Staging() { return staging_; }  // List2
  const std::string& HostsPath() const { return document_.Path(); }
  void SetHostsPath(std::string path) { document_.SetPath(std::move(path)); }
  const std::string& IniPath() const { return ini_path_; }
  const std::string& HelpFilePath() const { return help_file_path_; }
  int16_t Saved() const { return saved_; }
  void SetSaved(int16_t value) { saved_ = value; }
  bool StopRequested() const { return stop_requested_; }
  LookupState& Lookup() { return lookup_; }
  // True while Verify all, an import or the merge is running (yielding), or
  // while the hosts file is being changed (which may wait for the user).
  bool Busy() const { return busy_depth_ > 0; }
  // Whether the list holds entries removed, replaced or appended since it
  // last agreed with the hosts file.
  bool ListEdited() const { return document_.Edited(); }
  // Takes the list, filled directly, as what the hosts file holds.
  void SetListSynced() { document_.Synced(); }
  // The user's removal and replacement of an entry: a later write carries
  // them over into a file that another program changed meanwhile. Every
  // removal and replacement of the hosts list goes through these.
  void RemoveEntry(std::size_t index) { document_.RemoveEntry(index); }
  void ReplaceEntry(std::size_t index, std::string_view text) {
    document_.ReplaceEntry(index, text);
  }

  // The commands are named for what they do; the controls that call them
  // keep their object names (GoB, AddB, List1, Toolbar1...).

  // ---- Start-up, toolbar, tray ------------------------------------------
  // The start-up: help path, caption, preferences, then the hosts file.
  void StartUp();
  // Runs the command of a toolbar key.
  void RunToolbarCommand(ToolbarCommand command);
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
  // written, and the user is told; with no change of the user's, nothing is
  // written and the list shows the file. While the write waits for another
  // program to finish writing, the status bar says so, and the stop key
  // ends the wait. What came of it is told once the file is left alone.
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
  // The stop key: a running loop stops, and so does a write's wait for
  // another program to finish writing the hosts file.
  void RequestStop();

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
  // The entry Delete takes: the one picked in the list while the site field
  // still holds what the pick put there, else the first that names the typed
  // site; -1 when there is none.
  long EntryToDelete() const;
  void Delete();
  void ManualAdd();
  void AddAfterLookup();
  // The staging of the Netscape and Opera imports, the hosts in the order
  // they are handled (see bookmarks.cpp). False when none of them is a host
  // name: the file yields no host at all.
  bool StageHosts(const std::vector<std::string_view>& hosts);
  // Reads a bookmark file picked in the dialog; shows the reason on failure.
  bool ReadBookmarkFile(const std::string& name, std::string& bytes);
  // The dialog of the Netscape and Opera imports with its filter; on a chosen
  // file its name is cleared and the file read. False: nothing to import.
  bool PickStagingFile(const char* filter, std::string& name, std::string& bytes);
  // Tells the user that the bookmark file yields no host at all.
  void NoBookmarksFound(const std::string& name);

  void Message(const std::string& text, int flags = kMbOk);
  // Why no backup was made before a write (missed), told after the write's
  // outcome: beside a failed write, the words that join its message; after
  // a write done, the message, once a run.
  std::string NoBackupEither(const std::string& missed);
  void TellSavedWithoutBackup(const std::string& missed);

  // Moves the hosts file aside for Verify all (HostsDocument::MoveAside),
  // and tells the shell of the reduced file written in its place.
  IoResult MoveHostsAside(const std::vector<std::string>& looked_up_hosts);
  // A Verify all answer that replaced an entry: the entry's text before, and
  // the address that replaced the old one.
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
  HostsDocument document_;
  std::string ini_path_;
  std::string help_file_path_;
  // The entry that the last list click split into the two fields, and the
  // host it put into the site field: Delete takes that entry while the site
  // field still holds that host. picked_ until a Delete ends.
  std::size_t clicked_index_ = 0;
  std::string clicked_entry_;
  std::string clicked_host_;
  bool picked_ = false;
  int16_t saved_ = 0;
  bool stop_requested_ = false;
  bool stop_write_wait_ = false;  // the stop key during a write
  bool told_no_backup_ = false;   // a write without a backup was told of
  LookupState lookup_;
  int busy_depth_ = 0;
  int writing_ = 0;              // the hosts file is being changed
  bool ending_ = false;          // an exit or frame close is under way
  bool follow_pending_ = false;  // the file changed while the list was busy
  bool quiet_ = false;           // an ending that shows nothing and writes no list
  PendingEnd pending_end_ = PendingEnd::kNone;
  // The replacements of the Verify all run under way, the number of its
  // look-ups so far, and the list's count and Saved before the run.
  std::vector<VerifyAnswer> verify_answers_;
  std::size_t verify_lookups_ = 0;
  std::size_t verify_count_ = 0;
  int16_t saved_before_verify_ = 0;
};

}  // namespace tarvolin::core
