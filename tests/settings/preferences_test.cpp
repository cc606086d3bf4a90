// LoadPreferences and the Preferences window's logic over recording controls
// and a real INI file.
#include "settings/preferences.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "settings/ini_file.h"
#include "tests/support/fakes.h"
#include "tests/support/real_files.h"

namespace tarvolin::settings {
namespace {

using tarvolin::testing::FakeEventLoop;
using tarvolin::testing::FakeFileDialog;
using tarvolin::testing::FakeMessageBox;
using tarvolin::testing::FakeSound;
using tarvolin::testing::ReadBytes;
using tarvolin::testing::ShownMessage;
using tarvolin::testing::TempDir;
using tarvolin::testing::WriteBytes;

// Controls that raise their events, like the window's, when a value changes.
class FakePrefControls : public PrefControls {
 public:
  // Each setter returns early when nothing changes, so the logic hears only real changes; a load
  // that writes the value already shown raises no event.
  void SelectSoundEn() override {
    if (sound_en) return;
    sound_en = true;
    sound_dis = false;
    if (logic) logic->ChooseSoundOn();
  }
  void SelectSoundDis() override {
    if (sound_dis) return;
    sound_dis = true;
    sound_en = false;
    if (logic) logic->ChooseSoundOff();
  }
  bool SoundEnSelected() const override { return sound_en; }
  bool SoundDisSelected() const override { return sound_dis; }
  bool FlashChecked() const override { return flash; }
  void SetFlashChecked(bool checked) override {
    if (flash == checked) return;
    flash = checked;
    if (logic) logic->FlashToggled();
  }
  std::string SoundFileText() const override { return file; }
  void SetSoundFileText(const std::string& text) override {
    if (file == text) return;
    file = text;
    if (logic) logic->SoundFileEdited();
  }
  // Records every enable call in order, and keeps the latest state by control index, all four
  // starting enabled.
  void SetSoundControlEnabled(SoundControl control, bool on) override {
    enabled[static_cast<int>(control)] = on;
    enable_calls.emplace_back(control, on);
  }

  // The user's clicks and typing.
  void ClickSoundEn() { SelectSoundEn(); }
  // User input goes through the same setters the logic calls, so clicks and the load's fills raise
  // the same events.
  void ClickSoundDis() { SelectSoundDis(); }
  void ClickFlash() { SetFlashChecked(!flash); }
  void Type(const std::string& text) { SetSoundFileText(text); }

  bool AllEnabled(bool on) const {
    for (bool e : enabled) {
      if (e != on) return false;
    }
    return true;
  }

  // Set by the harness after the logic is built; while null, changes raise no events.
  PrefLogic* logic = nullptr;
  bool sound_en = false, sound_dis = false, flash = false;
  std::string file;
  bool enabled[4] = {true, true, true, true};
  std::vector<std::pair<SoundControl, bool>> enable_calls;
};

// The single Preferences window as the main window uses it: created, and
// loaded, by its first use; dropped by its unload.
struct PrefHarness {
  TempDir dir;
  std::string ini = dir / "tarvolin.ini";
  FakeMessageBox messages;
  FakeEventLoop loop;
  FakeSound sound;
  std::unique_ptr<FakeFileDialog> dialog;
  std::unique_ptr<FakePrefControls> controls;
  std::unique_ptr<PrefLogic> logic;
  std::vector<std::string> log;  // "load", "unload", "show main"

  // The first use builds the controls, the dialog and the logic, links the controls to the logic,
  // then loads, so the load's fills already reach the logic.
  PrefControls& Window() {
    if (!controls) {
      controls = std::make_unique<FakePrefControls>();
      dialog = std::make_unique<FakeFileDialog>();
      PrefServices services;
      // Read at each call, so a test can point h.ini elsewhere after the harness exists.
      services.ini_path = [this] { return ini; };
      services.messages = &messages;
      services.loop = &loop;
      services.sound = &sound;
      // Drops the logic before the controls and dialog it was built over; the next Window call
      // builds all three again and loads from the file.
      services.unload = [this] {
        log.push_back("unload");
        logic.reset();
        controls.reset();
        dialog.reset();
      };
      services.show_main = [this] { log.push_back("show main"); };
      logic = std::make_unique<PrefLogic>(*controls, *dialog, std::move(services));
      controls->logic = logic.get();
      log.push_back("load");
      logic->LoadWindow();
    }
    return *controls;
  }
  FakePrefControls& C() {
    Window();
    return *controls;
  }
  // LoadPreferences as the start-up runs it.
  void StartUp() {
    // The window is passed as a getter, so LoadPreferences decides when the window is first
    // created.
    LoadPreferences(ini, [this]() -> PrefControls& { return Window(); });
  }
};

TEST(ReadsAsOne, DecimalValueEqualToOne) {
  // Accepted: an optional plus sign, leading zeros, surrounding blanks or tabs, and a decimal
  // point followed only by zeros.
  for (const char* yes :
       {"1", "01", " 01 ", "001", "\t1\t", "+1", "1.0", "01.00", " 1. ", "+1.000"}) {
    EXPECT_TRUE(ReadsAsOne(yes)) << '"' << yes << '"';
  }
  // Rejected: empty or blank text, other values, a minus sign, hex, exponents, inner blanks, extra
  // dots or trailing letters.
  for (const char* no : {"",    " ",    "0",     "2",    "10",  "11",   "-1", "1a",   "a1",
                         "abc", "0x1",  "+",     "1 1",  "1.5", "1.01", "1x", "1.0x", ".",
                         ".0",  "1..0", "1.0.0", "1. 0", "0.1", "-1.0", "1e0"}) {
    EXPECT_FALSE(ReadsAsOne(no)) << '"' << no << '"';
  }
}

struct LoadCase {
  const char* name;
  // No value means no INI file is written for the case.
  std::optional<std::string> file;
  bool sound_en;
  std::string sound_file;
  bool flash;
};

TEST(LoadPreferences, StartUpFillsTheHiddenWindowFromTheIniFile) {
  const std::vector<LoadCase> cases = {
      {"no file", std::nullopt, false, "", false},
      {"empty section", "[verify]\n", false, "", false},
      {"1 and 1", "[verify]\nsndenabled=1\nsoundfile=c:\\ding.wav\nflhenabled=1\n", true,
       "c:\\ding.wav", true},
      {"2 and 2", "[verify]\nsndenabled=2\nflhenabled=2\n", false, "", false},
      {"blanks and zeros", "[verify]\nsndenabled=\" 01 \"\nflhenabled=\" 01 \"\n", true, "", true},
      {"fraction of zeros", "[verify]\nsndenabled=1.0\nflhenabled=\" 01.00 \"\n", true, "", true},
      {"not numbers", "[verify]\nsndenabled=yes\nflhenabled=on\n", false, "", false},
      {"file name kept as written", "[Verify]\nSoundFile=\"  c:\\my sounds\\a.wav \"\n", false,
       "  c:\\my sounds\\a.wav ", false},
      {"other section", "[other]\nsndenabled=1\nflhenabled=1\n", false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PrefHarness h;
    if (c.file) WriteBytes(h.ini, *c.file);
    h.StartUp();
    ASSERT_TRUE(h.controls);
    FakePrefControls& w = *h.controls;
    EXPECT_EQ(w.sound_en, c.sound_en);
    // Exactly one of the two sound options is selected after the load.
    EXPECT_EQ(w.sound_dis, !c.sound_en);
    EXPECT_EQ(w.file, c.sound_file);
    EXPECT_EQ(w.flash, c.flash);
    EXPECT_TRUE(w.AllEnabled(c.sound_en));
    // The second fill writes the values the load put there: nothing changes.
    EXPECT_EQ(h.logic->PrefsClean(), true);
    // The load yields to the event loop once.
    EXPECT_EQ(h.loop.yields, 1);
    EXPECT_EQ(h.log, std::vector<std::string>{"load"});
    EXPECT_EQ(h.dir.Names().size(), c.file ? 1u : 0u);  // loading writes nothing
  }
}

// The getter rewrites the file, but the window gets the first values, so the keys were read before
// the getter ran.
TEST(LoadPreferences, ReadsTheKeysBeforeItsFirstUseOfTheWindow) {
  PrefHarness h;
  WriteBytes(h.ini, "[verify]\nsndenabled=1\nsoundfile=a.wav\nflhenabled=1\n");
  FakePrefControls controls;
  LoadPreferences(h.ini, [&]() -> PrefControls& {
    WriteBytes(h.ini, "[verify]\nsndenabled=0\nsoundfile=b.wav\nflhenabled=0\n");
    return controls;
  });
  EXPECT_TRUE(controls.sound_en);
  EXPECT_EQ(controls.file, "a.wav");
  EXPECT_TRUE(controls.flash);
}

TEST(PrefLogic, LoadEnablesTheSoundControlsInOrderAfterItsYield) {
  PrefHarness h;
  WriteBytes(h.ini, "[verify]\nsndenabled=1\n");
  std::size_t calls_at_yield = 0;
  // Records how many enable calls have already been made when the load yields.
  h.loop.on_yield = [&] { calls_at_yield = h.controls->enable_calls.size(); };
  FakePrefControls& w = h.C();
  using enum SoundControl;
  const std::vector<std::pair<SoundControl, bool>> on = {
      {kSoundFileT, true}, {kBrowseB, true}, {kSoundFileLabel, true}, {kTest, true}};
  // The fill's SoundEn click enables them once, the load's end again.
  EXPECT_EQ(calls_at_yield, 4u);
  std::vector<std::pair<SoundControl, bool>> twice = on;
  twice.insert(twice.end(), on.begin(), on.end());
  EXPECT_EQ(w.enable_calls, twice);

  w.enable_calls.clear();
  // Turning sound off disables the four controls in the same order they were enabled.
  w.ClickSoundDis();
  EXPECT_EQ(
      w.enable_calls,
      (std::vector<std::pair<SoundControl, bool>>{
          {kSoundFileT, false}, {kBrowseB, false}, {kSoundFileLabel, false}, {kTest, false}}));
  w.enable_calls.clear();
  w.ClickSoundEn();
  EXPECT_EQ(w.enable_calls, on);
}

TEST(PrefLogic, EveryChangeLeavesTheWindowUnsavedAndSaveCleansIt) {
  const std::vector<std::pair<const char*, std::function<void(PrefHarness&)>>> changes = {
      {"SoundEn click", [](PrefHarness& h) { h.C().ClickSoundEn(); }},
      {"SoundDis click",
       [](PrefHarness& h) {
         // Saving after SoundEn leaves the SoundDis click as the only unsaved change.
         h.C().ClickSoundEn();
         h.logic->SavePreferences();
         h.C().ClickSoundDis();
       }},
      {"Flash click", [](PrefHarness& h) { h.C().ClickFlash(); }},
      {"typing in SoundFileT", [](PrefHarness& h) { h.C().Type("c:\\x.wav"); }},
      {"Browse with a file chosen",
       [](PrefHarness& h) {
         // Creates the window first so the dialog exists before a choice is queued.
         h.C();
         h.dialog->choices.push_back("/snd/a.wav");
         h.logic->BrowseForSound();
       }},
      {"Browse cancelled",
       [](PrefHarness& h) {
         h.C();
         h.dialog->choices.push_back(std::nullopt);
         h.logic->BrowseForSound();
       }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    PrefHarness h;
    h.C();
    ASSERT_EQ(h.logic->PrefsClean(), true);
    change(h);
    EXPECT_EQ(h.logic->PrefsClean(), false);
    h.logic->SavePreferences();
    EXPECT_EQ(h.logic->PrefsClean(), true);
  }
}

TEST(PrefLogic, SwitchingTheSoundKeepsTheFileName) {
  PrefHarness h;
  WriteBytes(h.ini, "[verify]\nsndenabled=1\nsoundfile=c:\\ding.wav\n");
  FakePrefControls& w = h.C();
  // Turning sound off disables the field but keeps its text, and the save writes both the name and
  // "0".
  w.ClickSoundDis();
  EXPECT_TRUE(w.AllEnabled(false));
  EXPECT_EQ(w.file, "c:\\ding.wav");
  h.logic->SavePreferences();
  EXPECT_EQ(ReadIniValue(h.ini, "verify", "soundfile"), "c:\\ding.wav");
  EXPECT_EQ(ReadIniValue(h.ini, "verify", "sndenabled"), "0");
}

TEST(PrefLogic, BrowsePutsTheChosenPathOrLeavesTheField) {
  PrefHarness h;
  WriteBytes(h.ini, "[verify]\nsoundfile=old.wav\n");
  FakePrefControls& w = h.C();
  // Choices are used in order; the nullopt cancels the second Browse, leaving the typed text in
  // place.
  h.dialog->choices = {"/home/me/new.wav", std::nullopt};
  h.logic->BrowseForSound();
  EXPECT_EQ(w.file, "/home/me/new.wav");
  w.Type("typed.wav");
  h.logic->BrowseForSound();  // cancelled
  EXPECT_EQ(w.file, "typed.wav");
  // Each Browse shows the same wav filter.
  EXPECT_EQ(h.dialog->filters_shown,
            (std::vector<std::string>{"Sound file (*.wav)|*.wav", "Sound file (*.wav)|*.wav"}));
}

TEST(PrefLogic, TestPlaysTheFieldUntrimmedUnlessBlank) {
  PrefHarness h;
  FakePrefControls& w = h.C();
  // Empty or blank-only text plays nothing and shows no message; anything else plays exactly as
  // typed, blanks included.
  for (const char* text : {"", " ", "    ", " a.wav ", "b.wav"}) {
    w.Type(text);
    h.logic->TestSound();
  }
  EXPECT_EQ(h.sound.played, (std::vector<std::string>{" a.wav ", "b.wav"}));
  EXPECT_TRUE(h.messages.shown.empty());
}

TEST(PrefLogic, SaveKeepsAHandWrittenOneOn) {
  PrefHarness h;
  // "1.0" and "1." load as on, and the save writes them back as "1".
  WriteBytes(h.ini, "[verify]\nsndenabled=1.0\nflhenabled=1.\n");
  h.C();
  h.logic->SavePreferences();
  EXPECT_EQ(ReadIniValue(h.ini, "verify", "sndenabled"), "1");
  EXPECT_EQ(ReadIniValue(h.ini, "verify", "flhenabled"), "1");
}

TEST(PrefLogic, SaveWritesTheThreeKeysInOrder) {
  PrefHarness h;
  // flhenabled=2 loads as off, and the save rewrites that key where it stands.
  WriteBytes(h.ini, "[verify]\nflhenabled=2\n");
  FakePrefControls& w = h.C();
  EXPECT_FALSE(w.flash);
  w.ClickSoundEn();
  w.Type(" c:\\a b.wav ");
  h.logic->SavePreferences();
  // The new keys follow the existing one, and a value with leading or trailing blanks is written
  // in quotes, which are removed when read back.
  EXPECT_EQ(ReadBytes(h.ini),
            "[verify]\nflhenabled=0\nsndenabled=1\nsoundfile=\" c:\\a b.wav \"\n");
  EXPECT_EQ(ReadIniValue(h.ini, "verify", "soundfile"), " c:\\a b.wav ");

  PrefHarness fresh;
  fresh.C().ClickFlash();
  fresh.logic->SavePreferences();
  // A new file gets the keys in the order sndenabled, soundfile, flhenabled.
  EXPECT_EQ(ReadBytes(fresh.ini), "[verify]\nsndenabled=0\nsoundfile=\nflhenabled=1\n");
  EXPECT_TRUE(fresh.messages.shown.empty());
  EXPECT_EQ(fresh.logic->PrefsClean(), true);  // the window stays open
  EXPECT_TRUE(fresh.controls);
}

// A save that cannot be written names the file and the reason, and the
// preferences stay unsaved: the exit asks again, and a Yes whose save fails
// too keeps the window open with its changes.
TEST(PrefLogic, AFailedSaveSaysWhichFileAndWhyAndStaysUnsaved) {
  struct Case {
    const char* name;
    std::string ini;  // under the harness's folder
    std::string sound_file;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"missing folder", "missing/tarvolin.ini", "a.wav", "No such file or directory"},
      {"a folder in the file's place", "folder.ini", "a.wav", "Is a directory"},
      {"a line end in the sound file's name", "tarvolin.ini", "a\nb.wav",
       "the value of soundfile holds a line end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrefHarness h;
    // The folder is made in every case but only the second case points the INI path at it.
    ASSERT_EQ(::mkdir((h.dir / "folder.ini").c_str(), 0700), 0);
    // The INI path is read at save time, so changing it here redirects the save.
    h.ini = h.dir / c.ini;
    h.C().Type(c.sound_file);
    EXPECT_FALSE(h.logic->SavePreferences());
    // The message names the path and the reason, in an OK box with the exclamation icon and the
    // program's title.
    const ShownMessage failed{
        "The preferences could not be saved in the file " + h.ini + ": " + c.reason + ".",
        core::kMbOkExclamation, core::kAppTitle};
    EXPECT_EQ(h.messages.shown, std::vector<ShownMessage>{failed});
    EXPECT_EQ(h.logic->PrefsClean(), false);

    // Exit asks; Yes fails again and the window stays; No then drops it.
    h.messages.shown.clear();
    // Yes saves; the save fails again, so its message follows the question and nothing is
    // unloaded.
    h.messages.answers = {core::kIdYes};
    h.logic->CloseWindow();
    EXPECT_EQ(h.messages.Texts(), (std::vector<std::string>{kUnsavedQuestion, failed.text}));
    EXPECT_EQ(h.log, std::vector<std::string>{"load"});
    ASSERT_TRUE(h.controls);
    EXPECT_EQ(h.controls->file, c.sound_file);
    // No drops the window without saving, then shows the main window.
    h.messages.answers = {core::kIdNo};
    h.logic->CloseWindow();
    EXPECT_EQ(h.log, (std::vector<std::string>{"load", "unload", "show main"}));
  }
}

TEST(PrefLogic, ExitAsksOnlyWhenUnsavedThenUnloadsAndShowsTheMainWindow) {
  const ShownMessage question{
      "You have not saved your preferences yet, do you wish to save them now ? ", 4, "Tarvolin"};
  const std::string saved_text = "[verify]\nsndenabled=0\nsoundfile=\nflhenabled=0\n";
  struct Case {
    const char* name;
    bool change;
    std::optional<int> answer;
    std::string file_after;
  };
  // A clean window closes without asking; No leaves the file as it was, and Yes saves flash on.
  const std::vector<Case> cases = {
      {"clean", false, std::nullopt, saved_text},
      {"changed, No", true, core::kIdNo, saved_text},
      {"changed, Yes", true, core::kIdYes, "[verify]\nsndenabled=0\nsoundfile=\nflhenabled=1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PrefHarness h;
    WriteBytes(h.ini, saved_text);
    h.C();
    if (c.change) h.C().ClickFlash();
    if (c.answer) h.messages.answers.push_back(*c.answer);
    // The logic is destroyed during this call, so it is not used again until C() builds a new one.
    h.logic->CloseWindow();  // destroys the logic through the unload
    EXPECT_EQ(h.messages.shown,
              c.answer ? std::vector<ShownMessage>{question} : std::vector<ShownMessage>{});
    EXPECT_EQ(ReadBytes(h.ini), c.file_after);
    EXPECT_EQ(h.log, (std::vector<std::string>{"load", "unload", "show main"}));
    EXPECT_FALSE(h.controls);
    // The next use creates the window again from the file.
    EXPECT_EQ(h.C().flash, c.answer == core::kIdYes);
    EXPECT_EQ(h.logic->PrefsClean(), true);
  }
}

// A save just before closing leaves nothing unsaved, so closing asks no question.
TEST(PrefLogic, SaveThenExitAsksNothing) {
  PrefHarness h;
  h.C().Type("x.wav");
  h.logic->SavePreferences();
  h.logic->CloseWindow();
  EXPECT_TRUE(h.messages.shown.empty());
  EXPECT_EQ(h.log, (std::vector<std::string>{"load", "unload", "show main"}));
}

}  // namespace
}  // namespace tarvolin::settings
