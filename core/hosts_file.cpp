// The hosts file as the window takes it: the document's steps
// (core/hosts_document.h) and the messages that tell their outcomes; refresh,
// save and the two ways the program ends.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/backups.h"
#include "core/hosts_document.h"
#include "core/main_core.h"
#include "core/text.h"

namespace tarvolin::core {

namespace {

constexpr std::string_view kAskToSave =
    "You have made changes that have not been saved yet, if you wish to save them now press Yes "
    "or press No to ignor the changes.";

constexpr const char* kFollowedOthers =
    "The hosts file had been changed by another program since Tarvolin last read it. The list "
    "held no change to save; it now shows the file as the other program left it, and nothing was "
    "written.";

constexpr const char* kMergedWithOthers =
    "The hosts file had been changed by another program since Tarvolin last read it. Both sets "
    "of changes were kept: the other program's lines and yours. The list now shows the file as "
    "it was saved.";

}  // namespace

// ---------------------------------------------------------------------------
// The hosts file over a run: the document's steps, their outcomes told.

void MainCore::LocateHostsFile() { document_.Locate(); }

void MainCore::ReadHostsFile() {
  if (document_.Read(s_.ahead)) return;
  c_.messages->Show("The hosts file could not be found", kMbOkCritical, "0");
  document_.Synced();
}

void MainCore::HostsFileChanged() {
  // The list follows the file only while it holds nothing of the user's
  // that the file does not, and while nothing works on it.
  if (Busy()) {
    follow_pending_ = true;
    return;
  }
  if (ending_ || c_.list2->IsVisible() || ListEdited()) return;
  document_.Follow();
}

bool MainCore::WriteListToFile() {
  // An ending by a signal starts no write.
  if (quiet_) return false;
  BusyScope busy(*this);
  HostsDocument::WriteOutcome written;
  std::string missed;
  {
    // Nothing may change the list while the file is written: the write may
    // wait for the user to give the rights for it, or for another program to
    // finish writing the file, which the status bar then tells.
    WritingScope writing(writing_);
    stop_write_wait_ = false;
    written =
        document_.Write({.waiting =
                             [this](bool waiting) {
                               if (c_.status != nullptr)
                                 c_.status->SetCaption(waiting ? kStatusWaitingForWriter : "");
                             },
                         .stop = [this] { return stop_write_wait_; }});
    missed = document_.TakeBackupMissed();
  }
  // The outcome is told once the file is left alone: nothing holds up an end
  // of the program while the box is open.
  const std::string native = s_.files->NativePath(HostsPath());
  switch (written.kind) {
    case HostsDocument::WriteOutcome::kDone:
      TellSavedWithoutBackup(missed);
      return true;
    case HostsDocument::WriteOutcome::kMerged:
      if (!written.told) Message(kMergedWithOthers, kMbOkInformation);
      TellSavedWithoutBackup(missed);
      return true;
    case HostsDocument::WriteOutcome::kFollowed:
      Message(kFollowedOthers, kMbOkInformation);
      return true;
    case HostsDocument::WriteOutcome::kChangedMeanwhile:
      Message("The hosts file " + native +
                  " could not be saved: another program kept changing it." +
                  NoBackupEither(missed) +
                  " Your changes are still in the list; save them again in a moment.",
              kMbOkCritical);
      return false;
    case HostsDocument::WriteOutcome::kBusy:
      Message("The hosts file " + native +
                  " could not be saved: another program is saving it right now." +
                  NoBackupEither(missed) +
                  " Your changes are still in the list; save them again in a moment.",
              kMbOkCritical);
      return false;
    case HostsDocument::WriteOutcome::kFailed:
      break;
  }
  const std::string either = NoBackupEither(missed);
  Message("The hosts file " + native + " could not be saved: " + written.reason +
              (either.empty() ? either : "." + either),
          kMbOkCritical);
  return false;
}

std::string MainCore::NoBackupEither(const std::string& missed) {
  if (missed.empty() || s_.backups == nullptr) return {};
  return " No backup of it could be made in " + s_.backups->Store().Folder() +
         " either: " + missed + ".";
}

void MainCore::TellSavedWithoutBackup(const std::string& missed) {
  if (missed.empty() || s_.backups == nullptr || told_no_backup_) return;
  told_no_backup_ = true;
  Message("No backup of the hosts file " + s_.files->NativePath(HostsPath()) +
              " could be made in " + s_.backups->Store().Folder() + ": " + missed +
              ". The hosts file is saved without one.",
          kMbOkExclamation);
}

IoResult MainCore::MoveHostsAside(const std::vector<std::string>& looked_up_hosts) {
  WritingScope writing(writing_);
  const IoResult moved = document_.MoveAside(looked_up_hosts);
  if (document_.Reduced() != nullptr) s_.shell->HostsFileReduced(document_.Reduced());
  return moved;
}

bool MainCore::RecoverAsideFile() {
  if (!document_.AsideKept()) return false;
  BusyScope busy(*this);
  const std::string aside_native = s_.files->NativePath(kAsidePath);
  const std::string hosts_native = s_.files->NativePath(kHostsPath);
  HostsDocument::Recovered recovered;
  std::string missed;
  {
    WritingScope writing(writing_);
    recovered = document_.RecoverAside();
    missed = document_.TakeBackupMissed();
    if (recovered.reduced_forgotten) s_.shell->HostsFileReduced(nullptr);
  }
  // Told once the files are left alone, as a write's outcome is.
  switch (recovered.kind) {
    case HostsDocument::Recovered::kNone:
      return false;
    case HostsDocument::Recovered::kMoveFailed:
      Message("The hosts file kept aside as " + aside_native + " could not be put back as " +
                  hosts_native + ": " + recovered.reason,
              kMbOkCritical);
      return false;
    case HostsDocument::Recovered::kMergeFailed:
      Message("The hosts file kept aside as " + aside_native +
                  " could not be merged with the new hosts file " + hosts_native + ": " +
                  recovered.reason + "." + NoBackupEither(missed) +
                  " It stays where it is; nothing was lost.",
              kMbOkCritical);
      return false;
    case HostsDocument::Recovered::kBack:
      if (!recovered.removed) {
        Message("The hosts file is back in its place, but the copy kept aside as " + aside_native +
                    " could not be removed: " + recovered.remove_reason + ".",
                kMbOkExclamation);
      }
      return false;
    case HostsDocument::Recovered::kMerged:
      break;
  }
  Message("While the hosts file was kept aside as " + aside_native +
              ", another program wrote lines of its own into the hosts file " + hosts_native +
              ". Tarvolin merged the two, keeping every line of both, and the hosts file is "
              "back in its place." +
              (recovered.removed
                   ? std::string()
                   : " The aside file could not be removed: " + recovered.remove_reason + "."),
          kMbOkInformation);
  TellSavedWithoutBackup(missed);
  return true;
}

// ---------------------------------------------------------------------------
// Refresh, save, exit.

void MainCore::RefreshList() {
  // Refused while a loop runs: it works on the list and the file.
  if (Busy()) return;
  c_.list2->SetVisible(false);
  c_.list1->SetVisible(true);
  c_.frame1->SetCaption(kCaptionHosts);
  c_.go->SetEnabled(true);
  hosts_.Clear();
  ReadHostsFile();
}

void MainCore::SaveList() {
  if (Busy()) return;
  if (WriteListToFile()) saved_ = 0;
}

bool MainCore::ConfirmSaveOnExit() {
  // An ending that nobody confirmed writes nothing.
  if (saved_ != 1 || quiet_) return true;
  if (c_.messages->Show(std::string(kAskToSave), kMbYesNoQuestion, kAppTitle) == kIdYes) {
    if (quiet_) return true;  // a signal ended the program while it asked
    // A failed save has shown its reason; the changes stay in the window.
    return WriteListToFile();
  }
  return true;
}

void MainCore::ExitProgram() {
  if (ending_) return;
  if (EndMustWait()) {
    // A change of the hosts file waits for the user's rights; the exit
    // follows it.
    StopForEnd();
    pending_end_ = PendingEnd::kExit;
    return;
  }
  EndNow(true, false);
}

bool MainCore::CloseFrame() {
  if (ending_) return false;
  if (EndMustWait()) {
    StopForEnd();
    pending_end_ = PendingEnd::kFrameClose;
    return false;
  }
  return EndAfterFrameClose();
}

bool MainCore::EndAfterFrameClose() { return EndNow(true, true); }

void MainCore::StopForEnd() {
  if (Busy()) stop_requested_ = true;
  s_.network->AbandonLookups(true);
}

bool MainCore::EndNow(bool ask, bool help_quit) {
  ending_ = true;
  // A running loop leaves at once when this returns: it waits for no
  // look-up, and does none of its end steps.
  StopForEnd();
  // The hosts file is whole before anything else: a Yes then writes over
  // the user's own file, not over the run's reduced one.
  RecoverAsideFile();
  SettleVerifyAnswers();
  if (ask && !ConfirmSaveOnExit()) {
    ending_ = false;
    s_.network->AbandonLookups(false);
    return false;
  }
  if (help_quit) s_.shell->HelpQuit();
  s_.shell->EndProgram();
  return true;
}

void MainCore::EndOnSignal() {
  quiet_ = true;
  StopForEnd();
  // A write that waits for another program writes nothing and ends.
  stop_write_wait_ = true;
  if (EndMustWait()) {
    pending_end_ = PendingEnd::kSignal;
    return;
  }
  // An exit already under way has put the file back.
  if (!ending_) {
    ending_ = true;
    RecoverAsideFile();
    SettleVerifyAnswers();
  }
  s_.shell->EndProgram();
}

void MainCore::RecoverAtProcessEnd() {
  // A change through the rights helper is under way: what it leaves is for
  // the last resort of platform/program_end.h and the next start-up.
  if (EndMustWait()) return;
  quiet_ = true;
  ending_ = true;
  s_.network->AbandonLookups(true);
  RecoverAsideFile();
}

}  // namespace tarvolin::core
