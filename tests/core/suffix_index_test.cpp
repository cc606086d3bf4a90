// The index of texts by their ends, on its own: through any sequence of new
// texts, replacements and strikes it must answer as the plain rule does.
#include "core/suffix_index.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolin::core {
namespace {

// The plain rule: the smallest id of a text that ends with the text and, whole
// word, starts there or follows a blank or a tab.
uint32_t Plain(const std::map<uint32_t, std::string>& texts, std::string_view text,
               bool whole_word) {
  for (const auto& [id, t] : texts) {
    if (!std::string_view(t).ends_with(text)) continue;
    const std::size_t start = t.size() - text.size();
    if (!whole_word || start == 0 || t[start - 1] == ' ' || t[start - 1] == '\t') return id;
  }
  return SuffixIndex::kNone;
}

// Texts and the bytes they lie in: some in bytes given at the start (as a
// list keeps a file's, all of them before any other), every other one
// appended to a second string (as a list's own store grows).
class Texts {
 public:
  TextBytes Bytes() const { return TextBytes{&first_, &second_}; }
  TextPlace AddFirst(const std::string& text) { return Add(first_, 0, text); }
  TextPlace Add(const std::string& text) { return Add(second_, first_.size(), text); }

 private:
  static TextPlace Add(std::string& bytes, std::size_t base, const std::string& text) {
    const TextPlace place{static_cast<uint32_t>(base + bytes.size()),
                          static_cast<uint32_t>(text.size())};
    bytes += text;
    return place;
  }
  std::string first_, second_;
};

// Many texts share their last eight characters, in groups large enough that
// the index puts a group in full order before searching it, and small ones
// that it searches text by text; some texts are shorter than eight.
std::string MakeText(std::mt19937& rng) {
  static const std::vector<std::string> ends = {
      ".example.com",  "mple.com", "ample.com",
      "x.example.com", "com",      "a",
      "b.test",        "alpha",    std::string("n\0l.test", 8)};
  static const std::vector<std::string> starts = {"",   "10.0.0.1  ", "0.0.0.0 ", "::1\t", "# ",
                                                  "a ", "www",        "w\t",      "mail."};
  std::string text = starts[rng() % starts.size()];
  for (unsigned k = rng() % 4; k > 0; --k) text += static_cast<char>('a' + rng() % 3);
  if (rng() % 3 == 0) text += ".";
  return text + ends[rng() % ends.size()];
}

std::string MakeQuery(std::mt19937& rng, const std::map<uint32_t, std::string>& texts) {
  std::string query;
  if (!texts.empty() && rng() % 2 == 0) {
    // The end of some text, of any length: most queries find something.
    auto it = texts.begin();
    std::advance(it, static_cast<long>(rng() % texts.size()));
    query = it->second.substr(rng() % (it->second.size() + 1));
  } else {
    query = MakeText(rng);
    query = query.substr(rng() % (query.size() + 1));
  }
  if (query.find('\0') != std::string::npos) query = "alpha";  // the index takes none
  if (query.empty()) query = "m";
  return query;
}

TEST(SuffixIndexTest, AgreesWithThePlainRuleThroughPutsAndStrikes) {
  for (const unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    Texts bytes;
    std::map<uint32_t, std::string> live;
    std::vector<TextPlace> places(1500);
    for (uint32_t id = 0; id < places.size(); ++id) live[id] = MakeText(rng);
    for (uint32_t id = 1; id < places.size(); id += 2) places[id] = bytes.AddFirst(live[id]);
    for (uint32_t id = 0; id < places.size(); id += 2) places[id] = bytes.Add(live[id]);
    SuffixIndex index(bytes.Bytes(), places.size(), [&](std::size_t i) { return places[i]; });
    uint32_t next_id = static_cast<uint32_t>(places.size());

    for (int step = 0; step < 6000; ++step) {
      const unsigned op = rng() % 10;
      if (op < 3 || live.empty()) {
        const uint32_t id = next_id++;
        live[id] = MakeText(rng);
        index.Put(id, bytes.Add(live[id]));
      } else if (op < 5) {
        auto it = live.begin();
        std::advance(it, static_cast<long>(rng() % live.size()));
        it->second = MakeText(rng);
        index.Put(it->first, bytes.Add(it->second));
      } else if (op < 6) {
        auto it = live.begin();
        std::advance(it, static_cast<long>(rng() % live.size()));
        index.Strike(it->first);
        live.erase(it);
      } else {
        const std::string query = MakeQuery(rng, live);
        for (const bool whole_word : {false, true}) {
          ASSERT_EQ(index.First(query, whole_word), Plain(live, query, whole_word))
              << "step " << step << " '" << query << "' whole word " << whole_word;
        }
      }
    }
  }
}

TEST(SuffixIndexTest, AnswersFromTheTextsItWasBuiltWith) {
  Texts bytes;
  std::vector<TextPlace> places(4);
  places[0] = bytes.AddFirst("10.0.0.1  mailalpha");
  places[2] = bytes.AddFirst("alpha");
  places[1] = bytes.Add("10.0.0.2\talpha");
  places[3] = bytes.Add("beta.example.com");
  SuffixIndex index(bytes.Bytes(), places.size(), [&](std::size_t i) { return places[i]; });
  EXPECT_EQ(index.First("alpha", false), 0u);
  EXPECT_EQ(index.First("alpha", true), 1u);
  EXPECT_EQ(index.First("lpha", true), SuffixIndex::kNone);
  EXPECT_EQ(index.First("beta.example.com", true), 3u);
  EXPECT_EQ(index.First("a.example.com", false), 3u);
  EXPECT_EQ(index.First("gamma.example.com", false), SuffixIndex::kNone);
  index.Strike(0);
  EXPECT_EQ(index.First("alpha", false), 1u);
  index.Put(1, bytes.Add("10.0.0.2  gamma"));
  EXPECT_EQ(index.First("alpha", false), 2u);
}

TEST(SuffixIndexTest, ManyStrikesMakeItStale) {
  Texts bytes;
  std::vector<TextPlace> places;
  for (int i = 0; i < 100; ++i) places.push_back(bytes.Add("h" + std::to_string(i)));
  SuffixIndex index(bytes.Bytes(), places.size(), [&](std::size_t i) { return places[i]; });
  EXPECT_FALSE(index.Stale(100));
  uint32_t id = 100;
  for (int i = 0; i < 2000; ++i) {
    index.Put(id, bytes.Add("n" + std::to_string(i)));
    index.Strike(id++);
  }
  EXPECT_TRUE(index.Stale(100));
  EXPECT_EQ(index.First("h7", false), 7u);
  EXPECT_EQ(index.First("n7", false), SuffixIndex::kNone);
}

}  // namespace
}  // namespace tarvolin::core
