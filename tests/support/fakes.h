// Recording, pre-answered fakes of the core's interfaces, the main window's
// controls made of them, and a fixture that wires a MainCore to them.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/content_hash.h"
#include "core/event_loop.h"
#include "core/file_system.h"
#include "core/main_core.h"
#include "core/message_box.h"
#include "core/network.h"
#include "core/preferences.h"
#include "core/shell.h"
#include "core/sound.h"
#include "core/window_controls.h"

namespace tarvolin::testing {

using namespace tarvolin::core;

struct ShownMessage {
  std::string text;
  int flags;
  std::string title;
  bool operator==(const ShownMessage&) const = default;
};

// A box with the program's title, as most are shown.
inline ShownMessage Box(const std::string& text, int flags = kMbOk) {
  return {text, flags, kAppTitle};
}

// Records every box; answers from a queue of pre-set answers, else OK for OK
// boxes and No for Yes/No boxes.
class FakeMessageBox : public MessageBox {
 public:
  int Show(const std::string& text, int flags, const std::string& title) override {
    shown.push_back({text, flags, title});
    if (on_show) on_show();
    if (!answers.empty()) {
      int a = answers.front();
      answers.pop_front();
      return a;
    }
    return (flags == kMbYesNo || flags == kMbYesNoQuestion) ? kIdNo : kIdOk;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (const auto& m : shown) t.push_back(m.text);
    return t;
  }
  std::vector<ShownMessage> shown;
  std::deque<int> answers;
  std::function<void()> on_show;
};

class FakeTextField : public TextField {
 public:
  std::string Text() const override { return text; }
  void SetText(const std::string& t) override {
    text = t;
    ++changes;
  }
  void SetLocked(bool l) override { locked = l; }
  std::string text;
  bool locked = false;
  int changes = 0;
};

class FakeButton : public Button {
 public:
  void SetEnabled(bool e) override { enabled = e; }
  bool IsEnabled() const override { return enabled; }
  bool enabled = true;
};

class FakeOptionGroup : public OptionGroup {
 public:
  Option Selected() const override { return selected; }
  Option selected = Option::kNone;
};

class FakeVisibility : public Visibility {
 public:
  explicit FakeVisibility(bool v = true) : visible(v) {}
  void SetVisible(bool v) override { visible = v; }
  bool IsVisible() const override { return visible; }
  bool visible;
};

class FakeCaption : public Caption {
 public:
  explicit FakeCaption(std::string c = kCaptionHostsDesign) : caption(std::move(c)) {}
  void SetCaption(const std::string& c) override {
    caption = c;
    set.push_back(c);
  }
  std::string caption;
  std::vector<std::string> set;  // every caption set, in order
};

class FakeProgressBar : public ProgressBar {
 public:
  void SetVisible(bool v) override { visible = v; }
  void SetValue(float v) override {
    value = v;
    values.push_back(v);
  }
  bool visible = false;
  float value = 0;
  std::vector<float> values;
};

class FakeTrayIcon : public TrayIcon {
 public:
  void SetFlashing(bool f) override { flashing = f; }
  bool flashing = false;
};

// Each ShowOpen takes the next choice: a file name, or nullopt for Cancel.
class FakeFileDialog : public FileDialog {
 public:
  void SetFilter(const std::string& f) override { filter = f; }
  bool ShowOpen() override {
    ++shows;
    filters_shown.push_back(filter);
    if (choices.empty()) return false;
    auto c = choices.front();
    choices.pop_front();
    if (!c) return false;
    file_name = *c;
    return true;
  }
  std::string FileName() const override { return file_name; }
  void SetFileName(const std::string& n) override { file_name = n; }
  std::string filter;
  std::string file_name;
  std::deque<std::optional<std::string>> choices;
  std::vector<std::string> filters_shown;
  int shows = 0;
};

// Counts yields; runs on_yield (once per yield) so a test can act "during" one.
class FakeEventLoop : public EventLoop {
 public:
  void Yield() override {
    ++yields;
    if (on_yield) on_yield();
  }
  void WaitUntil(const std::function<bool()>& ready) override {
    while (!ready()) Yield();
  }
  int yields = 0;
  std::function<void()> on_yield;
};

// An in-memory file system keyed by lower-cased DOS path.
class FakeFileSystem : public FileSystem {
 public:
  static std::string Key(std::string p) {
    for (auto& ch : p) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      if (ch == '/') ch = '\\';
    }
    return p;
  }
  std::string WindowsDirectory() override { return windows_dir; }
  std::string FindFileName(const std::string& path) override {
    const auto k = Key(path);
    if (!files.count(k) || hidden.count(k)) return "";
    return path.substr(path.find_last_of("\\/") + 1);
  }
  IoResult MoveFile(const std::string& from, const std::string& to) override {
    if (before_move) before_move();
    moves.emplace_back(from, to);
    const auto f = Key(from), t = Key(to);
    if (fail_moves) return IoResult::Refused("Permission denied");
    if (!files.count(f)) return IoResult::Fail("No such file or directory");
    if (files.count(t)) return IoResult::Fail("File exists");
    files[t] = std::move(files[f]);
    files.erase(f);
    return IoResult::Ok();
  }
  // The move aside: the file under both names, then the new one in its
  // place; only while the file holds what source was made from.
  IoResult SetAside(const std::string& path, const std::string& aside,
                    ByteSource& source) override {
    if (before_move) before_move();
    set_asides.emplace_back(path, aside);
    const auto p = Key(path), a = Key(aside);
    if (fail_moves) return IoResult::Refused("Permission denied");
    if (busy) return IoResult::Busy("another program is saving the hosts file");
    if (!files.count(p)) return IoResult::Fail("No such file or directory");
    if (files.count(a)) return IoResult::Fail("File exists");
    if (source.MadeFrom() == nullptr || HeldOf(files[p]) != *source.MadeFrom()) {
      return IoResult::ChangedMeanwhile("changed meanwhile");
    }
    files[a] = files[p];
    files[p] = BytesOf(source);
    return IoResult::Ok();
  }
  // The return: one rename over a file that holds what holds says, or to a
  // name that is free.
  IoResult PutBack(const std::string& aside, const std::string& path,
                   const HeldContents& holds) override {
    if (before_move) before_move();
    put_backs.emplace_back(aside, path);
    const auto a = Key(aside), p = Key(path);
    if (fail_moves) return IoResult::Refused("Permission denied");
    if (busy) return IoResult::Busy("another program is saving the hosts file");
    if (!files.count(a)) return IoResult::Fail("No such file or directory");
    if (files.count(p) && HeldOf(files[p]) != holds) {
      return IoResult::ChangedMeanwhile("changed meanwhile");
    }
    files[p] = std::move(files[a]);
    files.erase(a);
    return IoResult::Ok();
  }
  IoResult RemoveFile(const std::string& path) override {
    removals.push_back(path);
    const auto k = Key(path);
    if (read_only.count(k) || fail_writes) return IoResult::Fail("Permission denied");
    if (!files.erase(k)) return IoResult::Fail("No such file or directory");
    return IoResult::Ok();
  }
  IoResult CreateIfMissing(const std::string& path) override {
    ++creates;
    const auto k = Key(path);
    if (read_only.count(k) || fail_writes) return IoResult::Fail("Permission denied");
    files.try_emplace(k, "");
    return IoResult::Ok();
  }
  IoResult ReadFile(const std::string& path, std::string& bytes) override {
    const auto k = Key(path);
    if (unreadable.count(k)) return IoResult::Fail("Permission denied");
    auto it = files.find(k);
    if (it == files.end()) return IoResult::Fail("No such file or directory");
    bytes = it->second;
    return IoResult::Ok();
  }
  IoResult ReplaceFileFrom(const std::string& path, ByteSource& source) override {
    ++writes;
    if (during_write) during_write();
    if (source.MadeFrom() != nullptr) {
      const auto it = files.find(Key(path));
      const HeldContents now = it != files.end() ? HeldOf(it->second) : HeldContents{};
      if (now != *source.MadeFrom()) return IoResult::ChangedMeanwhile("changed meanwhile");
    }
    const auto k = Key(path);
    if (read_only.count(k) || fail_writes) return IoResult::Fail("Permission denied");
    if (busy) return IoResult::Busy("another program is saving the hosts file");
    std::string bytes = BytesOf(source);
    if (bytes.size() != source.Size()) return IoResult::Fail("Source size mismatch");
    files[k] = std::move(bytes);
    if (on_write) on_write();
    return IoResult::Ok();
  }
  std::string NativePath(const std::string& path) override { return path; }
  // Known for every file; its "inode" stands for its contents, so a stamp
  // changes exactly when they do. Modified at the time a test sets.
  FileStamp Stamp(const std::string& path) override {
    const auto k = Key(path);
    const auto it = files.find(k);
    if (it == files.end()) return {};
    FileStamp stamp;
    stamp.known = true;
    stamp.size = it->second.size();
    stamp.inode = ContentHash::Of(it->second).hash;
    stamp.modified_ns = modified_ns.count(k) ? modified_ns.at(k) : 0;
    return stamp;
  }
  // 0 (no clock) unless a test sets it; moves on by tick_ns at every look.
  int64_t ClockNs() override { return clock_ns += tick_ns; }

  static HeldContents HeldOf(const std::string& bytes) { return ContentHash::Of(bytes); }
  static std::string BytesOf(ByteSource& source) {
    std::string bytes;
    std::string_view piece;
    source.Rewind();
    while (source.Next(piece)) bytes.append(piece);
    return bytes;
  }

  bool Exists(const std::string& path) const { return files.count(Key(path)) > 0; }
  std::string& Contents(const std::string& path) { return files[Key(path)]; }

  std::string windows_dir = "c:\\windows";
  std::map<std::string, std::string> files;
  std::set<std::string> unreadable, read_only, hidden;
  bool fail_writes = false;
  bool fail_moves = false;  // moves refused for want of rights
  bool busy = false;        // another program holds the writer lock
  std::vector<std::pair<std::string, std::string>> moves, set_asides, put_backs;
  std::vector<std::string> removals;
  std::function<void()> before_move;           // runs as each move, aside or back, starts
  std::function<void()> during_write;          // runs as each replace starts (a wait for rights)
  std::map<std::string, int64_t> modified_ns;  // by Key(path)
  int64_t clock_ns = 0;
  int64_t tick_ns = 0;
  std::function<void()> on_write;  // runs after each successful replace
  int writes = 0;
  int creates = 0;
};

// Answers look-ups from a table, following the look-up's contract: a yield,
// the trimmed name, the failure message in Find Ip mode, a yield on success.
class FakeNetwork : public Network {
 public:
  explicit FakeNetwork(EventLoop& loop, MessageBox& messages) : loop_(loop), messages_(messages) {}
  void StartSockets() override {
    ++startups;
    ++running;
  }
  void EndSockets() override {
    ++cleanups;
    --running;
  }
  int16_t IsDialUpConnected() override { return connected ? -1 : 0; }
  void LookUpHost(const std::function<std::string()>& site_text,
                  const std::function<bool()>& find_ip, LookupState& state) override {
    loop_.Yield();
    const std::string text = site_text();
    const std::string name(TrimBlanks(text));
    looked_up.push_back(name);
    if (before_answer) before_answer(name);
    if (abandoned) {
      state.problem = true;
      return;
    }
    auto it = table.find(name);
    if (running <= 0 || it == table.end()) {
      if (find_ip()) {
        messages_.Show(
            "Tarvolin was unable to lookup the site " + text + "  please try again later", kMbOk,
            kAppTitle);
        state.problem = true;
      } else {
        state.problem = false;
        state.ip_number = kFailedAddress;
      }
      return;
    }
    state.problem = false;
    loop_.Yield();
    state.ip_number = it->second;
  }
  void Prefetch(const std::string& name) override { prefetched.push_back(name); }
  void DropPrefetches() override { ++drops; }
  void AbandonLookups(bool abandon) override { abandoned = abandon; }

  std::map<std::string, std::string> table;  // name -> dotted address
  bool connected = true;
  bool abandoned = false;
  int startups = 0, cleanups = 0, running = 0, drops = 0;
  std::vector<std::string> looked_up, prefetched;
  std::function<void(const std::string&)> before_answer;

 private:
  EventLoop& loop_;
  MessageBox& messages_;
};

class FakePreferences : public Preferences {
 public:
  void Load() override { ++loads; }
  bool SoundEnabled() override { return sound_enabled; }
  std::string SoundFile() override { return sound_file; }
  bool FlashEnabled() override { return flash; }
  bool sound_enabled = false;
  std::string sound_file;
  bool flash = false;
  int loads = 0;
};

class FakeSound : public Sound {
 public:
  void PlaySync(const std::string& file) override { played.push_back(file); }
  std::vector<std::string> played;
};

class FakeShell : public Shell {
 public:
  void SetCaption(const std::string& c) override { caption = c; }
  std::string ProgramDirectory() override { return program_dir; }
  std::string ProgramName() override { return program_name; }
  std::string ConfigurationDirectory() override { return config_dir; }
  void HelpContents(const std::string& f) override { help_opened.push_back(f); }
  void HelpQuit() override {
    ++help_quits;
    events.push_back("helpquit");
  }
  void ShowPreferences() override { ++prefs_shown; }
  void EndProgram() override {
    ++ended;
    events.push_back("end");
  }
  void HostsFileReduced(const HeldContents* held) override {
    reduced = held != nullptr ? std::optional<HeldContents>(*held) : std::nullopt;
  }
  std::string caption = "Form1";
  std::string program_dir = "c:\\apps";
  std::string program_name = "tarvolin";
  std::string config_dir = "c:\\apps";
  std::vector<std::string> help_opened;
  std::vector<std::string> events;
  std::optional<HeldContents> reduced;  // as last told
  int help_quits = 0, prefs_shown = 0, ended = 0;
};

// The main window's controls as recording fakes.
struct FakeControls {
  FakeMessageBox messages;
  FakeTextField site, ip;
  FakeButton go, add;
  FakeOptionGroup options;
  FakeVisibility list1{true}, list2{false};
  FakeCaption frame1;
  FakeProgressBar progress;
  FakeTrayIcon tray;
  FakeFileDialog dialog;
  FakeCaption status{""};

  MainControls Controls() {
    return MainControls{&site,   &ip,       &go,   &add,    &options,  &list1, &list2,
                        &frame1, &progress, &tray, &dialog, &messages, &status};
  }
};

// A MainCore wired to fakes, in the state the window opens in: started up
// over the fake Windows directory without a hosts file. The hosts file that
// the start-up made is removed again and what the start-up told the fakes is
// forgotten, so that a test starts from the files and controls it sets.
// Over another file system the test starts the core up itself.
struct CoreFixture : FakeControls {
  FakeEventLoop loop;
  FakeFileSystem files;
  FakeNetwork network{loop, messages};
  FakePreferences preferences;
  FakeSound sound;
  FakeShell shell;
  MainCore core;

  CoreFixture() : CoreFixture(MainServices{}) {}
  // The same on another file system (the fake one then stays unused).
  explicit CoreFixture(FileSystem* files_instead)
      : CoreFixture(MainServices{.files = files_instead}) {}
  // The same, its core keeping backups with backups.
  explicit CoreFixture(Backups* backups) : CoreFixture(MainServices{.backups = backups}) {}
  // The same with the services given in place of the fakes'.
  explicit CoreFixture(MainServices given) : core(Controls(), Services(given)) {
    ip.locked = true;
    if (given.files != nullptr) return;
    core.StartUp();
    files.files.erase(FakeFileSystem::Key(kHostsPath));
    files.creates = 0;
    preferences.loads = 0;
    shell.caption = "Form1";
    add.enabled = true;
  }

  // The fakes' services, but for the ones given: Services({.files = &real}).
  MainServices Services(MainServices given = {}) {
    if (given.files == nullptr) given.files = &files;
    if (given.loop == nullptr) given.loop = &loop;
    if (given.network == nullptr) given.network = &network;
    if (given.preferences == nullptr) given.preferences = &preferences;
    if (given.sound == nullptr) given.sound = &sound;
    if (given.shell == nullptr) given.shell = &shell;
    return given;
  }

  // The hosts file holds these lines, each ended by "\n", and the list shows
  // it (the Refresh key).
  void SetHosts(const std::vector<std::string>& entries) {
    std::string bytes;
    for (const auto& e : entries) bytes.append(e).append("\n");
    files.Contents(kHostsPath) = bytes;
    core.RunToolbarCommand(ToolbarCommand::kRefresh);
  }
  std::vector<std::string> Hosts() {
    std::vector<std::string> v;
    for (std::size_t i = 0; i < core.Hosts().Count(); ++i) v.push_back(core.Hosts().At(i));
    return v;
  }
  std::vector<std::string> Staged() {
    std::vector<std::string> v;
    for (std::size_t i = 0; i < core.Staging().Count(); ++i) v.push_back(core.Staging().At(i));
    return v;
  }
};

// The user's own commands, as the window's controls give them, on any
// fixture made of the fake controls and a core.

// A Manual add of site with the address ip.
template <typename Fixture>
void ManualAdd(Fixture& f, const std::string& site, const std::string& ip) {
  f.options.selected = Option::kManual;
  f.site.text = site;
  f.ip.text = ip;
  f.core.AddToList();
}

// The same on a core that the fake controls drive.
inline void ManualAdd(FakeControls& c, MainCore& core, const std::string& site,
                      const std::string& ip) {
  c.options.selected = Option::kManual;
  c.site.text = site;
  c.ip.text = ip;
  core.AddToList();
}

// Leaves the list with a change the user has not saved, as a Manual add of
// site with the address ip does (appending "ip  site"); the option chosen
// before is chosen again, and the add's message is not kept.
inline void MakeUnsaved(FakeControls& c, MainCore& core,
                        const std::string& site = "unsaved.example",
                        const std::string& ip = "10.9.9.9") {
  const Option chosen = c.options.selected;
  const std::size_t shown = c.messages.shown.size();
  ManualAdd(c, core, site, ip);
  c.messages.shown.resize(shown);
  c.options.selected = chosen;
}
template <typename Fixture>
void MakeUnsaved(Fixture& f, const std::string& site = "unsaved.example",
                 const std::string& ip = "10.9.9.9") {
  MakeUnsaved(f, f.core, site, ip);
}

// What the user meets of the window's own state, each seen through a command
// that shows it; what that command shows besides is not kept. A test asks
// these last, or knows what the command leaves.

// IpNumber: the address with which an Add after a look-up appends a site
// not listed yet; "" when it appends nothing for want of one.
template <typename Fixture>
std::string IpNumberAddTakes(Fixture& f) {
  const std::string site = "probe.example";
  const std::size_t shown = f.messages.shown.size();
  const std::size_t count = f.core.Hosts().Count();
  f.options.selected = Option::kFindIp;
  f.site.text = site;
  f.core.AddToList();
  f.messages.shown.resize(shown);
  if (f.core.Hosts().Count() == count) return "";
  const std::string entry(f.core.Hosts().At(count));
  return entry.substr(0, entry.size() - site.size() - 2);
}

// StopRequested: while the stop key's request stands, a merge of staged
// hosts stops before its first look-up. Merges one host staged for it (the
// merge then takes the request back).
template <typename Fixture>
bool StopStands(Fixture& f) {
  const Option chosen = f.options.selected;
  const std::size_t looked_up = f.network.looked_up.size();
  f.core.Staging().Append("stop-probe.example");
  f.list2.visible = true;
  f.options.selected = Option::kVerifyAll;
  f.core.AddToList();
  f.options.selected = chosen;
  return f.network.looked_up.size() == looked_up;
}

// Busy: while a loop runs or the hosts file is being changed, an import is
// refused before its dialog opens. The dialog, when it opens, is cancelled.
template <typename Fixture>
bool ImportsRefused(Fixture& f) {
  const int shows = f.dialog.shows;
  f.dialog.choices.push_front(std::nullopt);
  f.core.RunToolbarCommand(ToolbarCommand::kImportNetscape);
  if (f.dialog.shows != shows) return false;
  f.dialog.choices.pop_front();
  return true;
}

// Whether the list holds no change of the user's since it last agreed with
// the hosts file: only then does it follow another program's change of the
// file. The file is changed and put back, and the list follows both.
template <typename Fixture>
bool FollowsOtherPrograms(Fixture& f) {
  const std::string held = f.files.Contents(kHostsPath);
  const std::string probe = "10.8.8.8 follow-probe.example\n";
  f.files.Contents(kHostsPath) = probe;
  f.core.HostsFileChanged();
  const bool followed = f.core.Hosts().Count() == 1 &&
                        std::string(f.core.Hosts().At(0)) == "10.8.8.8 follow-probe.example";
  f.files.Contents(kHostsPath) = held;
  f.core.HostsFileChanged();
  return followed;
}

// A Delete of the entry picked in the list, confirmed with Yes.
template <typename Fixture>
void DeletePicked(Fixture& f, std::size_t index) {
  f.core.PickEntry(index);
  f.options.selected = Option::kDelete;
  f.messages.answers.push_back(kIdYes);
  f.core.RunSelectedOption();
}

// The ways a write of the list reaches the hosts file: the save key, Yes at
// the exit and at the frame's close, and Add after a look-up of
// "found.test" (10.3.3.3). ends: the program ends after it.
template <typename Fixture>
struct WriteKind {
  const char* name;
  std::function<void(Fixture&)> write;
  bool ends;
};
template <typename Fixture>
void PrintTo(const WriteKind<Fixture>& w, std::ostream* os) {
  *os << w.name;
}
template <typename Fixture>
std::vector<WriteKind<Fixture>> EveryWriteKind() {
  return {
      {"SaveKey", [](Fixture& f) { f.core.RunToolbarCommand(ToolbarCommand::kSave); }, false},
      {"ExitYes",
       [](Fixture& f) {
         f.messages.answers.push_back(kIdYes);
         f.core.RunToolbarCommand(ToolbarCommand::kExit);
       },
       true},
      {"FrameCloseYes",
       [](Fixture& f) {
         f.messages.answers.push_back(kIdYes);
         f.core.CloseFrame();
       },
       true},
      {"AddAfterLookUp",
       [](Fixture& f) {
         f.network.table["found.test"] = "10.3.3.3";
         f.options.selected = Option::kFindIp;
         f.site.text = "found.test";
         f.core.RunSelectedOption();
         f.core.AddToList();
       },
       false},
  };
}

}  // namespace tarvolin::testing
