// The hosts file as the window takes it: the document's steps
// (core/hosts_document.h) and the messages that tell their outcomes; refresh,
// save and the two ways the program ends.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/hosts_document.h"
#include "core/main_core.h"
#include "core/text.h"

namespace tarvolin::core {

namespace {

constexpr std::string_view kAskToSave =
    "You have made changes that have not been saved yet, if you wish to save them now press Yes "
    "or press No to ignor the changes.";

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
  // Nothing may change the list while the file is written: the write may
  // wait for the user to give the rights for it.
  BusyScope busy(*this);
  WritingScope writing(writing_);
  const HostsDocument::WriteOutcome written = document_.Write();
  switch (written.kind) {
    case HostsDocument::WriteOutcome::kDone:
      return true;
    case HostsDocument::WriteOutcome::kMerged:
      if (!written.told) Message(kMergedWithOthers, kMbOkInformation);
      return true;
    case HostsDocument::WriteOutcome::kChangedMeanwhile:
      Message("The hosts file " + s_.files->NativePath(HostsPath()) +
                  " could not be saved: another program kept changing it. Your changes are "
                  "still in the list; save them again in a moment.",
              kMbOkCritical);
      return false;
    case HostsDocument::WriteOutcome::kBusy:
      Message("The hosts file " + s_.files->NativePath(HostsPath()) +
                  " could not be saved: another program is saving it right now. Your changes "
                  "are still in the list; save them again in a moment.",
              kMbOkCritical);
      return false;
    case HostsDocument::WriteOutcome::kFailed:
      break;
  }
  Message("The hosts file " + s_.files->NativePath(HostsPath()) +
              " could not be saved: " + written.reason,
          kMbOkCritical);
  return false;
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
  WritingScope writing(writing_);
  const std::string aside_native = s_.files->NativePath(kAsidePath);
  const std::string hosts_native = s_.files->NativePath(kHostsPath);
  const HostsDocument::Recovered recovered = document_.RecoverAside();
  if (recovered.reduced_forgotten) s_.shell->HostsFileReduced(nullptr);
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
                  recovered.reason + ". It stays where it is; nothing was lost.",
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
