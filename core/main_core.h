// The main window's state and every command behind its controls, toolbar and
// frame, written against the interfaces of core/interfaces.h.
//
// The implementation is split by subject:
//   main_core.cpp       construction, the busy guard, pending endings
//   hosts_file.cpp      reading, writing, locating the hosts file; refresh, save, exit
//   startup.cpp         start-up, toolbar dispatch, tray icon click
//   entry_commands.cpp  options, list click, Go, Add, Find Ip, Delete, Manual add
//   verify_all.cpp      Verify all and the stop key
//   bookmarks.cpp       the three imports and the merge
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
};

// Fixed names of the hosts file and of its aside name during Verify all.
inline constexpr const char* kHostsPath = "c:\\windows\\hosts";
inline constexpr const char* kAsidePath = "c:\\windows\\host";

// Frame1 captions.
inline constexpr const char* kCaptionHostsDesign = "Host file entries";
inline constexpr const char* kCaptionHosts = "Hosts file entries";
inline constexpr const char* kCaptionStaged = "Press Add button to merge or Refresh to ignor";

// Width of a read entry: shorter lines are filled with blanks to it.
inline constexpr std::size_t kReadEntryWidth = 52;

// The field reader for bookmark files: comma-separated fields, leading blanks
// and tabs skipped, double-quoted fields; CR LF, LF and CR each end a line.
class FieldReader {
 public:
  explicit FieldReader(std::string_view text) : text_(text) {}
  bool AtEnd() const { return pos_ >= text_.size(); }
  // Consumes and returns the next field: a part of the text, valid as long
  // as the text is.
  std::string_view ReadField();

 private:
  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_end_ = kUnknown;  // the end of the line pos_ was last on
};

// Splits the bytes of a hosts file into read entries: one entry per line,
// leading blanks and tabs dropped, filled with blanks to 52 characters, never
// cut. Sets crlf when the file's first line end is CR LF.
std::vector<std::string> ParseHostsFile(std::string_view bytes, bool& crlf);

// Appends the read entries of a hosts file's bytes (as ParseHostsFile splits
// them) to list, which keeps the bytes. Returns whether the file's first
// line end is CR LF. Any thread may do this on a list of its own.
bool SplitHostsFile(std::string bytes, EntryList& list);

// SplitEntry: the (address, host) of an entry split at its first blank.
struct SplitResult {
  std::string address;
  std::string host;
};
SplitResult SplitEntry(std::string_view entry);

// The host of a bookmark field: the text after its first "//" up to the next
// "/"; empty when the field has no "//".
std::string ExtractHost(std::string_view field);
// 1 to 253 letters, digits, hyphens, underscores and dots.
bool IsValidHostName(std::string_view host);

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

  // ---- Start-up, toolbar, tray ------------------------------------------
  void FormLoad();
  void Toolbar1_ButtonClick(std::string_view key);
  void TrayIcon1_LeftButtonClick();  // switches flashing off; the view restores the window

  // ---- Hosts file lifecycle ---------------------------------------------
  // Puts a hosts file kept under the aside name "c:\windows\host" back:
  // renamed when no hosts file exists, merged with one that another program
  // created meanwhile. Tells the user when it merged or failed.
  void RecoverAsideFile();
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
  // The frame close. Returns false when the close must wait for a running
  // loop to stop (it then ends the program once the loop has finished).
  bool FormUnload();

  // ---- Entry commands ---------------------------------------------------
  void VerifyAllOpt_Click();
  void FindIpOpt_Click();
  void DeleteOpt_Click();
  void ManualOpt_Click();
  void List1_Click(std::size_t index);
  void GoB_Click();
  void AddB_Click();
  void EnAll();
  void DisAll();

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
  enum class PendingEnd { kNone, kExit, kFrameClose };
  void RunPendingEnd();
  bool EndAfterFrameClose();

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

  // Reads the hosts file into the empty list, quietly when asked; false when
  // it could not be read.
  bool LoadHostsFile(bool quietly);
  // Reads the hosts file into the list again when it holds other lines.
  void FollowFile();
  // Whether the hosts file still holds the lines the list last agreed with.
  // The same, it sets the list's line ends to the file's, and held (when
  // given) to what the file holds; missing, held says so.
  enum class FileState { kSame, kChanged, kMissing, kUnreadable };
  FileState CompareWithFile(HeldContents* held = nullptr);
  // Writes the list's entries to the hosts path, made from what the file
  // held when known; shows the reason on failure, but for a change by
  // another program meanwhile that a later try may merge.
  enum class Written { kDone, kFailed, kChangedMeanwhile };
  Written WriteEntries(const EntryList& list, bool crlf, const HeldContents* made_from,
                       bool last_try);
  // One try of WriteListToFile.
  Written WriteListOnce(bool last_try);
  // Moves the hosts file to its aside name for Verify all.
  IoResult MoveHostsAside();

  MainControls c_;
  MainServices s_;

  EntryList hosts_;
  EntryList staging_;
  std::string hosts_path_;
  std::string ini_path_;
  std::string help_file_path_;
  bool hosts_crlf_ = false;  // the hosts file had CR LF line ends when read
  ListBase base_;            // the file as the list last agreed with it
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
  PendingEnd pending_end_ = PendingEnd::kNone;
};

}  // namespace tarvolin::core
