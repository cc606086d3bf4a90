// Hosts files of every shape a read and a save must give back byte for byte:
// short and long lines, blanks and tabs at either end, CR LF, mixed line
// ends, no final line end, an empty file, blank lines, CR alone; and a
// blocklist of a million lines (ShapeBlocklist). The entries name a.example,
// b.example, c.example and glued.example among others (see ShapeAnswers).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace tarvolin::testing {

struct HostsShape {
  const char* name;
  std::string (*bytes)();
};

inline std::string ShapeBlocklist() {
  std::string bytes = "# A blocklist\n127.0.0.1 localhost\n10.0.0.1  a.example\n";
  bytes.reserve(30'000'000);
  for (int i = 0; i < 1'000'000 - 4; ++i) {
    bytes += "0.0.0.0 tracker";
    bytes += std::to_string(i);
    bytes += ".example.net\n";
  }
  bytes += "10.0.0.2\tb.example\n";
  return bytes;
}

inline std::vector<HostsShape> HostsShapes() {
  return {
      {"Empty", [] { return std::string(); }},
      {"ShortAndLongLines",
       [] {
         return "127.0.0.1 localhost\n10.0.0.1 a.example\n10.0.0.2 b.example " +
                std::string(120, 'x') + "\n";
       }},
      {"LeadingBlanksAndTabs",
       [] {
         return std::string(
             "  10.0.0.1 a.example\n\t10.0.0.2\tb.example\n \t 10.0.0.3 c.example\n");
       }},
      {"TrailingBlanksAndTabs",
       [] {
         return std::string(
             "10.0.0.1 a.example   \n10.0.0.2 b.example\t\n10.3.3.4 vpn2.example  # appended by "
             "vpn\n");
       }},
      {"CrLf", [] { return std::string("127.0.0.1 localhost\r\n10.0.0.1 a.example\r\n"); }},
      {"MixedLineEnds",
       [] {
         return std::string("127.0.0.1 localhost\r\n10.0.0.1 a.example\n10.0.0.2 b.example\r\n");
       }},
      {"NoFinalLineEnd", [] { return std::string("127.0.0.1 localhost\n10.0.0.1 a.example"); }},
      {"BlankLines",
       [] { return std::string("\n\n127.0.0.1 localhost\n\n   \n10.0.0.1 a.example\n\n"); }},
      {"CrAlone", [] { return std::string("127.0.0.1 localhost\r10.0.0.1 a.example\r"); }},
      {"LoneCrInALine",
       [] { return std::string("10.0.0.1 a.example\rjunk\n10.0.0.2 b.example\n"); }},
      {"GluedComment",
       [] {
         return std::string(
             "10.20.30.40 glued.example#no blank before the hash\n10.0.0.3\tc.example\n");
       }},
  };
}

inline void PrintTo(const HostsShape& shape, std::ostream* os) { *os << shape.name; }

inline std::string HostsShapeName(const ::testing::TestParamInfo<HostsShape>& info) {
  return info.param.name;
}

// What the name server answers for the shapes' names in the tests that look
// them up: a.example and glued.example moved, b.example and c.example where
// the entries already have them.
inline const std::map<std::string, std::string>& ShapeAnswers() {
  static const std::map<std::string, std::string> answers{{"a.example", "10.9.9.9"},
                                                          {"b.example", "10.0.0.2"},
                                                          {"c.example", "10.0.0.3"},
                                                          {"glued.example", "10.20.30.41"}};
  return answers;
}

}  // namespace tarvolin::testing
