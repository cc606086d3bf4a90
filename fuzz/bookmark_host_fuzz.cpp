// Host names from bookmark fields: the host is the text after the first "//"
// up to the next "/", and only a well-formed name (1 to 253 characters, none
// that could break a hosts line) passes the host-name check or reaches either
// list through the three imports; no host is staged twice, in any letter case.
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
    const std::string_view after = field.substr(slashes + 2);
    Check(after.substr(0, host.size()) == host, "the host is not what follows the first //");
    Check(host.size() == after.size() || after[host.size()] == '/', "the host stops short of /");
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
