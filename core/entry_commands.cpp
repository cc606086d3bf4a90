// The entry frame: its option buttons, the list selection, Go and Add, and
// the commands behind them (Find Ip, Delete, Manual add, Add after a look-up).
//
// Go runs its steps in a fixed order and tests the option buttons afresh at
// each one, because a look-up yields and the user may pick another option
// meanwhile. Add and Delete never yield.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/entry_words.h"
#include "core/lookups.h"
#include "core/main_core.h"

namespace tarvolin::core {

namespace {

constexpr std::string_view kTwoBlanks = "  ";

constexpr const char* kSelectOption = "You need to select an option first";
constexpr const char* kNoSite = "No Site address Specified!";
constexpr const char* kNothingToDelete = "There is nothing to delete";
constexpr const char* kConfirmDelete = "Are you sure you wish to delete this entry ?";
constexpr const char* kInvalidSite =
    "That is not a valid site address please enter a new site address ";
constexpr const char* kNotHostName =
    "That is not a valid site address please use only letters digits hyphens and dots, at most "
    "63 between two dots and 253 in all ";
constexpr const char* kSiteLikeAddress =
    "That is not a valid site address a name of only digits and dots is read as an Ip number "
    "please enter a name with a letter or a hyphen in it ";
constexpr const char* kNotIpNumber =
    "That is not a valid Ip number please enter four numbers of at most 255 joined by dots, or "
    "an IPv6 address ";
constexpr const char* kLeadingZero =
    "That is not a valid Ip number the hosts file passes over a number with a leading zero "
    "please write each of the four numbers without one ";
constexpr const char* kIpv6Zone =
    "That is not a valid Ip number a zone such as %eth0 cannot stand in a hosts file please enter "
    "the address without it ";
constexpr const char* kNeedBoth = "You need to fill in the Site address plus the Ipnumber";
constexpr const char* kAlreadyListed = "The site is already listed in the hosts file";
constexpr const char* kAddedSuffix = "Was added to the Hosts file successfully";
constexpr const char* kEntryExists = "That entry already exist";
constexpr const char* kNeedBothBoxes =
    "You need to make an entry into both the Site address and IP number text boxes";
constexpr const char* kUnableToConnect =
    "Tarvolin was unable to connect to the site address entered you will need to try again "
    "later";

bool IsDigitsAndDots(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789.") == std::string_view::npos;
}

// Why an address typed by the user cannot stand in a hosts line, as the
// resolver reads one: nullptr for an IPv4 or IPv6 address it takes.
const char* IpNumberRefusal(std::string_view text) {
  std::array<uint8_t, 4> bytes{};
  if (ParseIpv4Address(text, bytes)) return nullptr;
  if (IsIpv6Address(text)) return text.find('%') == std::string_view::npos ? nullptr : kIpv6Zone;
  if (IsDigitsAndDots(text)) {
    // Four numbers that the leading zeros alone spoil.
    std::string without;
    bool leading_zero = false;
    std::size_t number = 0;  // digits of the number in hand
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char ch = text[i];
      if (ch == '.') {
        number = 0;
      } else if (ch == '0' && number == 0 && i + 1 < text.size() && text[i + 1] != '.') {
        leading_zero = true;
        continue;
      } else {
        ++number;
      }
      without.push_back(ch);
    }
    if (leading_zero && ParseIpv4Address(without, bytes)) return kLeadingZero;
  }
  return kNotIpNumber;
}

// Disables Add, but for the merge: while the staged hosts are shown Add
// merges them, and stays enabled until the merge ends or Refresh hides them.
void DisableAddButNotTheMerge(const MainControls& c) { c.add->SetEnabled(c.list2->IsVisible()); }

// Find Ip, Verify all and Delete: Go does the work, the address is shown only.
void SetForGo(const MainControls& c) {
  DisableAddButNotTheMerge(c);
  c.go->SetEnabled(true);
  c.ip->SetLocked(true);
}

}  // namespace

// ---------------------------------------------------------------------------
// Option buttons. The view selects the clicked option; these set the buttons.

void MainCore::ChooseVerifyAll() { SetForGo(c_); }

void MainCore::ChooseFindIp() { SetForGo(c_); }

void MainCore::ChooseDelete() { SetForGo(c_); }

void MainCore::ChooseManualAdd() {
  c_.add->SetEnabled(true);
  c_.go->SetEnabled(false);
  c_.ip->SetLocked(false);
}

void MainCore::EnableCommands() {
  c_.go->SetEnabled(true);
  c_.add->SetEnabled(true);
}

void MainCore::DisableCommands() {
  c_.go->SetEnabled(false);
  c_.add->SetEnabled(false);
}

// ---------------------------------------------------------------------------
// List selection.

void MainCore::PickEntry(std::size_t index) {
  if (index >= hosts_.Count()) return;
  const std::string entry = hosts_.At(index);
  const SplitResult parts = SplitEntry(entry);
  c_.site->SetText(parts.host);
  c_.ip->SetText(parts.address);
  clicked_index_ = index;
  clicked_entry_ = entry;
  clicked_host_ = parts.host;
  picked_ = true;
}

// ---------------------------------------------------------------------------
// Go.

void MainCore::RunSelectedOption() {
  // A second Go while a loop yields would start a second loop over the list,
  // or delete under the running one.
  if (Busy()) return;

  if (c_.options->Selected() == Option::kVerifyAll && !VerifyAll()) return;

  const Option selected = c_.options->Selected();
  if (selected != Option::kFindIp && selected != Option::kDelete &&
      selected != Option::kVerifyAll) {
    Message(kSelectOption);
  }

  if (c_.options->Selected() == Option::kFindIp && !FindIp()) return;

  if (c_.options->Selected() == Option::kDelete) Delete();
}

bool MainCore::FindIp() {
  s_.network->StartSockets();
  if (TrimBlanks(c_.site->Text()).empty()) {
    Message(kNoSite);
    s_.network->EndSockets();
    DisableAddButNotTheMerge(c_);
    return false;
  }
  if (s_.network->IsDialUpConnected() == 0) {
    Message(kNoConnection, kMbOkExclamation);
    s_.network->EndSockets();
    return false;
  }
  // The look-up yields: it reads the site field and the option as they stand
  // when it needs them.
  s_.network->LookUpHost([this] { return c_.site->Text(); },
                         [this] { return c_.options->Selected() == Option::kFindIp; }, lookup_);
  s_.network->EndSockets();
  if (!lookup_.problem) {
    c_.add->SetEnabled(true);
    c_.ip->SetText(lookup_.ip_number);
  }
  return true;
}

long MainCore::EntryToDelete() const {
  // The entry the user picked in the list, while the site field still holds
  // what the pick put there, is the one meant, whatever the address field
  // holds: a bare host name and a comment too.
  if (picked_ && c_.site->Text() == clicked_host_ && clicked_index_ < hosts_.Count() &&
      hosts_.At(clicked_index_) == clicked_entry_) {
    return static_cast<long>(clicked_index_);
  }
  // Otherwise the first entry that has the typed site among its names:
  // deleting "alpha" must not take "mailalpha", nor a comment that mentions
  // alpha.
  return hosts_.FindNaming(TrimBlanks(c_.site->Text()));
}

void MainCore::Delete() {
  if (Busy()) return;
  if (EntryToDelete() < 0) {
    // Nothing to ask about: the fields keep their text for a correction.
    Message(kNothingToDelete, kMbOkExclamation);
    return;
  }
  if (c_.messages->Show(kConfirmDelete, kMbYesNo, kAppTitle) == kIdYes) {
    // The list may have followed the file while the question was open.
    const long index = EntryToDelete();
    if (index >= 0) {
      RemoveEntry(static_cast<std::size_t>(index));
      saved_ = 1;
    } else {
      Message(kNothingToDelete, kMbOkExclamation);
    }
  }
  c_.site->SetText("");
  c_.ip->SetText("");
  picked_ = false;
}

// ---------------------------------------------------------------------------
// Add.

void MainCore::AddToList() {
  // While the staged hosts are shown, Add merges them, whichever option is
  // selected: that is what the list's caption asks for.
  if (c_.options->Selected() == Option::kManual && !c_.list2->IsVisible()) {
    // Only appends, which a running loop never reaches: allowed meanwhile,
    // but not while the file is being written from the list.
    if (writing_ == 0) ManualAdd();
    return;
  }
  // The merge and the written add would change or rewrite the list under a
  // running loop.
  if (Busy()) return;
  if (c_.list2->IsVisible()) {
    MergeStagedHosts();
  } else {
    AddAfterLookup();
  }
}

void MainCore::ManualAdd() {
  const std::string site_text = c_.site->Text();
  const std::string ip_text = c_.ip->Text();
  const std::string site(TrimBlanks(site_text));
  if (site.size() < 2) {
    Message(kInvalidSite);
    return;
  }
  const std::string address(TrimBlanks(ip_text));
  if (address.empty()) {
    Message(kNeedBoth);
    return;
  }
  // A line the resolver would ignore or read otherwise is never made.
  if (!IsHostName(site)) {
    Message(kNotHostName);
    return;
  }
  // Browsers, and the resolver's gethostbyname, take such a name for an
  // address and never look for it in the hosts file.
  if (IsDigitsAndDots(site)) {
    Message(kSiteLikeAddress);
    return;
  }
  if (const char* refusal = IpNumberRefusal(address)) {
    Message(refusal);
    return;
  }
  // Already listed: an entry names the site, whatever its address.
  if (hosts_.FindNaming(site) == -1) {
    hosts_.Append(address + std::string(kTwoBlanks) + site);
    Message("The site '" + site_text + std::string(kTwoBlanks) + ip_text +
            "' was added to the hosts file");
    c_.ip->SetText("");
    c_.site->SetText("");
    saved_ = 1;
  } else {
    Message(kAlreadyListed);
    c_.ip->SetText("");
    c_.site->SetText("");
  }
}

void MainCore::AddAfterLookup() {
  // Already listed: an entry names the site, whatever its address.
  const long index = hosts_.FindNaming(TrimBlanks(c_.site->Text()));
  const auto ip_blank = [this] { return TrimBlanks(lookup_.ip_number).empty(); };
  const auto site_blank = [this] { return TrimBlanks(c_.site->Text()).empty(); };

  if (!ip_blank() && !site_blank() && index == -1) {
    const std::string entry = lookup_.ip_number + std::string(kTwoBlanks) + c_.site->Text();
    Message(entry + "\r" + kAddedSuffix);
    hosts_.Append(entry);
    WriteListToFile();
  }
  // The three tests below are made one after the other, whatever was added.
  if (index != -1) Message(kEntryExists, kMbOkExclamation);
  if (ip_blank() || site_blank()) Message(kNeedBothBoxes);
  if (IsFailedAddress(lookup_.ip_number)) {
    Message(kUnableToConnect);
  } else {
    c_.site->SetText("");
    lookup_.ip_number.clear();
  }
  c_.add->SetEnabled(false);
}

}  // namespace tarvolin::core
