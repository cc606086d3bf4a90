// Made-up inputs for the benchmarks, the same on every run: hosts files the
// size of the ad-blocking lists people keep, and a Netscape bookmark page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvolin::bench {

// A cheap, fixed stream of pseudo-random numbers (splitmix64).
class Numbers {
 public:
  explicit Numbers(std::uint64_t seed) : state_(seed) {}
  std::uint32_t operator()() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 16);
  }

 private:
  std::uint64_t state_;
};

// Host names like those of a blocking list: one to three labels under a
// second-level name and a top-level one. Name n is the same on every call.
inline std::string HostName(std::size_t n) {
  static const char* const kSyllables[] = {"ad",   "track", "px",    "cdn",  "stat", "log",
                                           "met",  "ri",    "click", "serv", "img",  "media",
                                           "data", "go",    "tag",   "pix",  "beac", "an"};
  static const char* const kTlds[] = {"com", "net", "org", "io", "de", "co.uk", "info", "ru"};
  Numbers rng(n);
  auto syllable = [&] { return kSyllables[rng() % std::size(kSyllables)]; };
  std::string name;
  const unsigned labels = 1 + rng() % 3;
  for (unsigned i = 0; i < labels; ++i) {
    name += syllable();
    if (rng() % 2) name += std::to_string(rng() % 100);
    name += '.';
  }
  name += syllable();
  name += syllable();
  name += std::to_string(n % 9973);
  name += '.';
  name += kTlds[rng() % std::size(kTlds)];
  return name;
}

// The bytes of a hosts file of exactly `lines` lines (LF ends): a header of
// comments, then "0.0.0.0 name" lines with now and then a comment or a
// blank line, as blocking lists have.
inline std::string HostsFileBytes(std::size_t lines) {
  std::string bytes;
  bytes.reserve(lines * 36);
  const char* const header[] = {"# Blocking list for the benchmarks",
                                "# Made up; every name below is invented.",
                                "",
                                "127.0.0.1 localhost",
                                "::1 localhost",
                                ""};
  std::size_t line = 0;
  for (const char* h : header) {
    if (line == lines) return bytes;
    bytes += h;
    bytes += '\n';
    ++line;
  }
  for (std::size_t n = 0; line < lines; ++n, ++line) {
    if (n % 997 == 996) {
      bytes += "# section ";
      bytes += std::to_string(n);
    } else if (n % 1499 == 1498) {
      // a blank line
    } else {
      bytes += "0.0.0.0 ";
      bytes += HostName(n);
    }
    bytes += '\n';
  }
  return bytes;
}

// A Netscape bookmark page of `count` bookmarks in folders. About one in ten
// names a host of the hosts file above (listed_from, listed_from + 1, ...),
// one in fifty repeats an earlier one, the rest are sites of every kind
// (some of them the same site more than once).
inline std::string NetscapePageBytes(std::size_t count, std::size_t listed_from) {
  static const char* const kSyllables[] = {
      "ka",  "lo",  "mi",  "ne",  "po",  "ra",  "si",  "tu",  "ve",  "zo",  "bel", "cor",
      "dan", "fir", "gal", "hum", "jor", "kim", "lum", "mor", "nor", "pix", "quo", "ros",
      "sun", "tor", "ult", "vin", "wex", "yar", "zen", "bra", "cle", "dro", "fla", "gre"};
  static const char* const kTlds[] = {"com", "org", "net", "de", "fr", "co.uk", "io", "nl"};
  std::string bytes =
      "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
      "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=ISO-8859-1\">\n"
      "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n";
  // A site: an optional "www." or other label, two to four syllables, a
  // top-level name.
  const auto site = [](std::size_t i) {
    Numbers rng(i + 1000003);
    std::string host = rng() % 3 == 0 ? "" : rng() % 4 == 0 ? "en." : "www.";
    const unsigned syllables = 2 + rng() % 3;
    for (unsigned k = 0; k < syllables; ++k) host += kSyllables[rng() % std::size(kSyllables)];
    if (rng() % 4 == 0) host += std::to_string(rng() % 100);
    host += '.';
    host += kTlds[rng() % std::size(kTlds)];
    return host;
  };
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 250 == 0) {
      bytes += "    <DT><H3 ADD_DATE=\"1000000000\">Folder " + std::to_string(i / 250) +
               "</H3>\n    <DL><p>\n";
    }
    std::string host;
    if (i % 10 == 3) {
      host = HostName(listed_from + i);
    } else if (i % 50 == 7) {
      host = site(i - 7);  // a host twice
    } else {
      host = site(i);
    }
    bytes += "        <DT><A HREF=\"http://" + host + "/page/" + std::to_string(i) +
             ".html\" ADD_DATE=\"1000000000\" LAST_VISIT=\"1000000001\">Page " + std::to_string(i) +
             "</A>\n";
    if (i % 250 == 249 || i + 1 == count) bytes += "    </DL><p>\n";
  }
  bytes += "</DL><p>\n";
  return bytes;
}

}  // namespace tarvolin::bench
