// Host names from bookmark fields: the host is what a browser reads after the
// first "//" (user info and port dropped; the host ends at "/", "?", "#",
// ":", a quote, ">" or the end), and only a well-formed name (1 to 253
// characters, none that could break a hosts line) passes the host-name check
// or reaches either list through the three imports; no host is staged twice,
// in any letter case.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/bookmark_hosts.h"
#include "core/entry_words.h"
#include "core/field_reader.h"
#include "core/main_core.h"
#include "fuzz/check.h"
#include "tests/support/fakes.h"

namespace {

using tarvolin::fuzz::Check;
namespace core = tarvolin::core;

constexpr const char* kBookmarkFile = "c:\\bookmarks\\fuzzed.htm";

// Independent of the check under test: the bytes a host in a hosts line may
// never hold.
bool SafeHost(std::string_view host) {
  // The terminating NUL of the literal is one of them.
  static constexpr char kNever[] = " \t\"#@:<>\r\n/";
  if (host.empty() || host.size() > 253) return false;
  return host.find_first_of(std::string_view(kNever, sizeof kNever)) == std::string_view::npos;
}

void CheckList(core::EntryList& list, std::size_t from, std::string_view what) {
  for (std::size_t i = from; i < list.Count(); ++i) {
    const std::string host = list.At(i);
    Check(core::IsValidHostName(host) && SafeHost(host), what);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view field(reinterpret_cast<const char*>(data), size);

  const std::string host = core::ExtractHost(field);
  const std::size_t slashes = field.find("//");
  if (slashes == std::string_view::npos) {
    Check(host.empty(), "a host from a field without //");
  } else {
    // These fix the host: it starts the address or follows an "@", with no
    // "@" from there to the authority's end, and ends at a ":" or there.
    const std::string_view after = field.substr(slashes + 2);
    constexpr std::string_view kAuthorityEnds = "/?#\"'>";
    const std::size_t authority = std::min(after.find_first_of(kAuthorityEnds), after.size());
    const std::size_t start = after.substr(0, authority).rfind('@');
    const std::size_t from = start == std::string_view::npos ? 0 : start + 1;
    Check(after.substr(from, host.size()) == host, "the host is not where the address names it");
    const std::size_t end = from + host.size();
    Check(end <= authority, "the host runs past the address's authority");
    Check(host.find(':') == std::string::npos, "the host holds a port");
    Check(end == authority || after[end] == ':', "the host stops short of its end");
  }
  if (core::IsValidHostName(host)) Check(SafeHost(host), "an unsafe host passed the check");
  if (core::IsValidHostName(field)) Check(SafeHost(field), "an unsafe field passed the check");

  // The same bytes as a bookmark file, through the three imports.
  tarvolin::testing::CoreFixture f;
  f.files.Contents(kBookmarkFile) = std::string(field);
  f.dialog.choices = {kBookmarkFile, kBookmarkFile};
  f.core.ImportFavourites();
  CheckList(f.core.Hosts(), 0, "the favourites import appended an unsafe host");
  f.core.ImportNetscapeBookmarks();
  f.core.ImportOperaHotList();
  CheckList(f.core.Staging(), 0, "an import staged an unsafe host");
  for (std::size_t i = 0; i < f.core.Staging().Count(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      Check(!core::EqualIgnoringCase(f.core.Staging().At(i), f.core.Staging().At(j)),
            "a host was staged twice");
    }
  }
  return 0;
}
