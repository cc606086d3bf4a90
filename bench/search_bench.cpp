// FindEntry and FindWholeWord over lists of 1,000 to 300,000 entries: a
// search must take about as long on the longest list as on the shortest.
//
//   BM_FindEntry, BM_FindWholeWord   the list as read, its index in place
//   BM_ChangeThenFind                every search follows a change of the list
//                                    (an append and a removal, or a replacement),
//                                    so the index is kept in step as it goes
//   BM_FirstSearch                   the first search of a list just read,
//                                    which builds the index (per entry)
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include "bench/fixtures.h"
#include "core/entry_list.h"

namespace tarvolin::bench {
namespace {

void Fill(core::EntryList& list, std::size_t n) {
  list.Reserve(n, n * 32);
  for (std::size_t i = 0; i < n; ++i)
    list.AppendLineQuietly("0.0.0.0 " + HostName(i), core::LineEnd::kLf);
  list.NotifyAppended(0);
}

// Half the searches find a host of the list, spread over it; half find none.
std::vector<std::string> Queries(std::size_t n) {
  std::vector<std::string> queries;
  for (std::size_t k = 0; k < 64; ++k) {
    queries.push_back(k % 2 ? HostName((k * 7919) % n)
                            : "www.site" + std::to_string(k) + ".example");
  }
  return queries;
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (const long n : {1000L, 10000L, 100000L, 300000L}) b->Arg(n);
}

template <bool kWholeWord>
void BM_Find(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  core::EntryList list;
  Fill(list, n);
  const std::vector<std::string> queries = Queries(n);
  benchmark::DoNotOptimize(list.FindEntry(queries[0]));  // builds the index
  std::size_t q = 0;
  for (auto _ : state) {
    const std::string& text = queries[q++ % queries.size()];
    benchmark::DoNotOptimize(kWholeWord ? list.FindWholeWord(text) : list.FindEntry(text));
  }
}

void BM_FindEntry(benchmark::State& state) { BM_Find<false>(state); }
void BM_FindWholeWord(benchmark::State& state) { BM_Find<true>(state); }
BENCHMARK(BM_FindEntry)->Apply(Sizes);
BENCHMARK(BM_FindWholeWord)->Apply(Sizes);

// Each iteration: a change, then both searches. The list keeps its length.
void BM_ChangeThenFind(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  core::EntryList list;
  Fill(list, n);
  const std::vector<std::string> queries = Queries(n);
  benchmark::DoNotOptimize(list.FindEntry(queries[0]));
  std::size_t k = 0;
  for (auto _ : state) {
    const std::string& text = queries[k % queries.size()];
    if (k % 2 == 0) {
      list.Append("10.0.0.1  added" + std::to_string(k) + ".example");
    } else {
      list.Replace((k * 7919) % n, "10.0.0.2  " + HostName(n + k));
    }
    benchmark::DoNotOptimize(list.FindEntry(text));
    benchmark::DoNotOptimize(list.FindWholeWord(text));
    if (k % 2 == 0) list.Remove(list.Count() - 1);
    ++k;
  }
}
BENCHMARK(BM_ChangeThenFind)->Apply(Sizes);

void BM_FirstSearch(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    core::EntryList list;
    Fill(list, n);
    state.ResumeTiming();
    benchmark::DoNotOptimize(list.FindEntry("www.site1.example"));
    state.PauseTiming();
    list.Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_FirstSearch)->Apply(Sizes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvolin::bench
