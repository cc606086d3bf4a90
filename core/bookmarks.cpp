// The bookmark imports and the merge of the staged hosts.
//
// The Netscape and Opera imports stage the hosts they find in List2; the
// favourites import appends them to List1 at once as bare host names; the
// merge looks every staged host up and appends the ones found to List1.
//
// A bookmark file is outside input and what it yields may end up in the
// system's hosts file, so only a well-formed host name is ever staged or
// appended: anything else is passed over like an empty host.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bookmark_hosts.h"
#include "core/field_reader.h"
#include "core/listed_hosts.h"
#include "core/lookups.h"
#include "core/main_core.h"

namespace tarvolin::core {

namespace {

constexpr const char* kNetscapeFilter = "Bookmark (*.htm)|*.htm";
constexpr const char* kOperaFilter = "Opera HotList (*.adr)|*.adr";
constexpr const char* kAllListed = "All Bookmarks are already listed in the hosts file";
constexpr const char* kAllListedTitle = "0";
constexpr const char* kNoBookmarks = "No bookmarks were found in ";

}  // namespace

// Each host is handled after a yield: a well-formed one is staged unless it
// is listed already, that is some entry of either list has it among its
// names, letter case not counting (see ListedHosts); so a host is staged
// once, whatever its letter case.
//
// The lists are not asked host by host: their entries are fed once through a
// table of the hosts, one look-up each. While the import runs, the staging
// list changes only here and the hosts list only grows at its end (a manual
// add during a yield), so feeding the entries appended since the last host
// keeps every answer as a search of the lists would give it.
bool MainCore::StageHosts(const std::vector<std::string_view>& hosts) {
  constexpr std::size_t kNotValid = static_cast<std::size_t>(-1);
  ListedHosts listed;
  listed.Reserve(hosts.size());
  std::vector<std::size_t> numbers(hosts.size(), kNotValid);
  bool found = false;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    if (IsValidHostName(hosts[i])) {
      numbers[i] = listed.Add(hosts[i]);
      found = true;
    }
  }

  listed.FeedList(staging_, 0);
  std::size_t fed = 0;  // entries of the hosts list fed so far
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    s_.loop->Yield();
    listed.FeedList(hosts_, fed);
    fed = hosts_.Count();
    const std::size_t n = numbers[i];
    if (n == kNotValid || listed.Listed(n)) continue;
    staging_.Append(hosts[i]);
    listed.MarkListed(n);
  }
  return found;
}

bool MainCore::ReadBookmarkFile(const std::string& name, std::string& bytes) {
  const IoResult result = s_.files->ReadFile(name, bytes);
  if (result.ok) return true;
  c_.messages->Show(
      "The file " + s_.files->NativePath(name) + " could not be opened: " + result.reason,
      kMbOkCritical, kAppTitle);
  return false;
}

void MainCore::NoBookmarksFound(const std::string& name) {
  c_.messages->Show(kNoBookmarks + s_.files->NativePath(name), kMbOkInformation, kAppTitle);
}

bool MainCore::PickStagingFile(const char* filter, std::string& name, std::string& bytes) {
  c_.dialog->SetFilter(filter);
  if (!c_.dialog->ShowOpen()) return false;
  name = c_.dialog->FileName();
  if (TrimBlanks(name).empty()) return false;
  c_.dialog->SetFileName("");
  // The file is read whole before anything else changes, so that a file that
  // cannot be opened leaves the lists and the buttons as they were.
  return ReadBookmarkFile(name, bytes);
}

void MainCore::ImportNetscapeBookmarks() {
  std::string name;
  std::string bytes;
  if (Busy() || !PickStagingFile(kNetscapeFilter, name, bytes)) return;

  BusyScope busy(*this);
  DisableCommands();

  std::vector<std::string_view> fields;
  FieldReader reader(bytes);
  while (!reader.AtEnd()) fields.push_back(reader.ReadField());

  // Last field first: a page's later bookmarks are staged before its earlier ones.
  std::vector<std::string_view> hosts;
  hosts.reserve(fields.size());
  for (std::size_t i = fields.size(); i-- > 0;) {
    std::string_view host;
    if (AddressHost(TrimBlanks(fields[i]), host)) hosts.push_back(host);
  }
  const bool found = StageHosts(hosts);

  if (!found) NoBookmarksFound(name);
  if (!staging_.Empty()) {
    c_.list1->SetVisible(false);
    c_.list2->SetVisible(true);
    c_.frame1->SetCaption(kCaptionStaged);
  } else if (found) {
    c_.messages->Show(kAllListed, kMbOkInformation, kAllListedTitle);
  }
  c_.add->SetEnabled(true);
}

void MainCore::ImportOperaHotList() {
  std::string name;
  std::string bytes;
  if (Busy() || !PickStagingFile(kOperaFilter, name, bytes)) return;

  BusyScope busy(*this);
  DisableCommands();

  // File order.
  std::vector<std::string_view> hosts;
  FieldReader reader(bytes);
  while (!reader.AtEnd()) {
    std::string_view host;
    if (AddressHost(TrimBlanks(reader.ReadField()), host)) hosts.push_back(host);
  }
  const bool found = StageHosts(hosts);

  if (!found) NoBookmarksFound(name);
  if (!staging_.Empty()) {
    c_.go->SetEnabled(false);
    c_.add->SetEnabled(true);
    c_.list1->SetVisible(false);
    c_.list2->SetVisible(true);
    c_.frame1->SetCaption(kCaptionStaged);
  } else {
    if (found) c_.messages->Show(kAllListed, kMbOkInformation, kAllListedTitle);
    EnableCommands();
  }
}

void MainCore::ImportFavourites() {
  if (Busy()) return;
  // No filter of its own: the dialog offers whichever the last import set.
  // The file name stays in the dialog afterwards.
  if (!c_.dialog->ShowOpen()) return;
  const std::string name = c_.dialog->FileName();
  if (TrimBlanks(name).empty()) return;

  std::string bytes;
  if (!ReadBookmarkFile(name, bytes)) return;

  // Straight into the hosts list as bare names, without a look-up; a host is
  // appended once, and not when an entry names it already.
  std::vector<std::string_view> hosts;
  FieldReader reader(bytes);
  while (!reader.AtEnd()) {
    std::string_view host;
    if (AddressHost(TrimBlanks(reader.ReadField()), host) && IsValidHostName(host))
      hosts.push_back(host);
  }
  if (hosts.empty()) {
    NoBookmarksFound(name);
    return;
  }
  ListedHosts listed;
  listed.Reserve(hosts.size());
  std::vector<std::size_t> numbers;
  numbers.reserve(hosts.size());
  for (const std::string_view host : hosts) numbers.push_back(listed.Add(host));
  listed.FeedList(hosts_, 0);
  bool appended = false;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    if (listed.Listed(numbers[i])) continue;
    hosts_.Append(hosts[i]);
    listed.MarkListed(numbers[i]);
    appended = true;
  }
  if (appended) saved_ = 1;
}

void MainCore::MergeStagedHosts() {
  if (Busy()) return;
  // The step comes first, before the socket layer starts. The merge only runs
  // while List2 is shown, which it never is empty.
  const std::size_t staged = staging_.Count();
  const float step = staged == 0 ? 0.0f : static_cast<float>(100.0 / static_cast<double>(staged));

  s_.network->StartSockets();
  if (s_.network->IsDialUpConnected() != -1) {
    Message(kNoConnection, kMbOkExclamation);
    s_.network->EndSockets();
    return;
  }

  BusyScope busy(*this);
  c_.progress->SetVisible(true);

  // While the merge runs nothing can change List2 (the imports are refused),
  // so the hosts still to come can be asked for early; each answer is taken
  // by its own pass, in List2's order, and the ones not taken when a stop
  // ends the loop are dropped.
  std::vector<std::string> hosts;
  hosts.reserve(staged);
  staging_.ForEachTrimmed(0, [&hosts](std::string_view host) { hosts.emplace_back(host); });
  LookAhead ahead(*s_.network, hosts.size(),
                  [&hosts](std::size_t k) { return std::optional<std::string>(hosts[k]); });

  // A host is appended only while the hosts list does not name it yet, as the
  // imports count it: List2 keeps the hosts of earlier merges. The list is
  // tested as it stands when each answer comes; it can only grow at its end
  // meanwhile, so the entries appended since the last test are fed.
  ListedHosts listed;
  listed.Reserve(hosts.size());
  std::vector<std::size_t> numbers;
  numbers.reserve(hosts.size());
  for (const std::string& host : hosts) numbers.push_back(listed.Add(host));
  std::size_t fed = 0;

  bool appended = false;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    if (stop_requested_) {
      ahead.Stop();
      break;
    }
    c_.progress->SetValue(static_cast<float>(i) * step);
    // The host is fixed here: whatever happens to the site field during the
    // look-up's yields, this host is the one looked up and appended.
    const std::string& host = hosts[i];
    c_.site->SetText(host);
    ahead.LookingUp(i);
    s_.network->LookUpHost([&host] { return host; },
                           [this] { return c_.options->Selected() == Option::kFindIp; }, lookup_);
    if (LookupSucceeded(lookup_)) {
      listed.FeedList(hosts_, fed);
      fed = hosts_.Count();
      if (listed.Listed(numbers[i])) continue;
      hosts_.Append(lookup_.ip_number + "  " + host);
      appended = true;
      // Unsaved at once: an exit during the merge asks for it.
      saved_ = 1;
    }
  }
  if (appended) saved_ = 1;

  stop_requested_ = false;
  c_.progress->SetValue(100.0f);
  s_.network->EndSockets();

  c_.list2->SetVisible(false);
  c_.list1->SetVisible(true);
  c_.frame1->SetCaption(kCaptionHosts);
  c_.site->SetText("");
  c_.progress->SetValue(0.0f);
  c_.progress->SetVisible(false);
  EnableCommands();
  c_.add->SetEnabled(false);
}

}  // namespace tarvolin::core
