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
//   main_core.cpp       construction, the busy guard, pending endings (whose
//                       state and order are an Ending's, ending.h)
//   hosts_file.cpp      the document's steps as the window takes them: read, follow,
//                       write, the aside file's return with their messages;
//                       refresh, save, exit
//   startup.cpp         start-up, toolbar dispatch, tray icon click
//   entry_commands.cpp  options, list click, Go, Add, Find Ip, Delete, Manual add
//   verify_all.cpp      Verify all and the stop key (what a run looks up and
//                       what its answers make of the list: verify_run.h)
//   bookmarks.cpp       the three imports and the merge
// What they build on has files of its own: the hosts document
// (hosts_document.h), the list (entry_list.h),
// an entry's words (entry_words.h), the hosts file's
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

#include "core/ending.h"
#include "core/entry_list.h"
#include "core/hosts_document.h"
#include "core/main_controls.h"
#include "core/message_box.h"
#include "core/network.h"
#include "core/verify_run.h"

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
  const std::string& IniPath() const { return ini_path_; }
  // 1 when the list holds changes not yet written (the exit then asks).
  int16_t Saved() const { return saved_; }
  // A replacement of an entry that a later write carries over into a file
  // that another program changed meanwhile, as Verify all's are (a program
  // that edits the whole list, line by line, makes it so).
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

  // ---- Verify all ---------------------------------------------------------
  // Go's step with Verify all chosen. Returns false when it ended early (no
  // connection, empty list, the hosts file could not be set aside) or the
  // program ended meanwhile.
  bool VerifyAll();

 private:
  // True while Verify all, an import or the merge is running (yielding), or
  // while the hosts file is being changed (which may wait for the user).
  bool Busy() const { return end_.Busy(); }
  // Whether the list holds entries removed, replaced or appended since it
  // last agreed with the hosts file.
  bool ListEdited() const { return document_.Edited(); }
  // The user's removal of an entry: a later write carries it over into a
  // file that another program changed meanwhile. Every removal and
  // replacement of the hosts list goes through this and ReplaceEntry.
  void RemoveEntry(std::size_t index) { document_.RemoveEntry(index); }
  // Puts a hosts file kept under the aside name "c:\windows\host" back:
  // renamed when no hosts file exists; written over the hosts file when that
  // holds nothing but lines of the aside file (the reduced file of a Verify
  // all run, or a part of it); merged with one into which another program
  // wrote lines of its own meanwhile. Tells the user when it merged or
  // failed. True when it wrote the two merged as the hosts file.
  bool RecoverAsideFile();
  // Enable, and disable, both commands: Go and Add.
  void EnableCommands();
  void DisableCommands();
  // The merge of the staged hosts into the list (Add while they are shown).
  void MergeStagedHosts();

  // The toolbar's commands (RunToolbarCommand).
  // The hosts file found in the Windows directory (created when missing),
  // and read into the list: the start-up's steps; Refresh reads it again.
  void LocateHostsFile();
  void ReadHostsFile();
  void RefreshList();
  void SaveList();
  // Asks whether to save when Saved is 1, and saves on Yes. Returns false
  // when the save was wanted but failed: the program must not end then.
  bool ConfirmSaveOnExit();
  void ExitProgram();
  // The stop key: a running loop stops, and so does a write's wait for
  // another program to finish writing the hosts file.
  void RequestStop();
  void ImportNetscapeBookmarks();
  void ImportOperaHotList();
  void ImportFavourites();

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
  void RunPendingEnd(Ending::End end);
  bool EndAfterFrameClose();
  // The steps of an exit or frame close once nothing waits for the user's
  // rights: a running loop stops at once (look-ups in flight abandoned), the
  // aside file goes back, then the save question (ask), then the end.
  // False when the program stays open after a failed save.
  bool EndNow(bool ask, bool help_quit);
  // Stops a running loop for an ending: no look-up is waited for.
  void StopForEnd();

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
  // Undoes the run's replacements when its name server gave one and the same
  // new address to many different hosts (VerifyRun::Settle), and tells the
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
  // The ending protocol: loops and changes of the file under way, and the
  // end that waits for them.
  Ending end_;
  // The Verify all run under way, or the last one.
  VerifyRun verify_;
};

}  // namespace tarvolin::core
