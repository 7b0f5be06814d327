// The dispatch of every selection code: the 113 codes the buttons and fields carry and
// a few that are no selection code at all.
#include "elements/DispatchSelection.h"
#include "elements/SelectionCode.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<std::uint32_t> EveryCode() {
    std::vector<std::uint32_t> codes;
    for (int ordinal = kNoElementOrdinal; ordinal <= kLastElementOrdinal; ++ordinal)
        codes.push_back(SelectionCodeFor(ordinal));
    // Near misses: "b099", "b113", "bxa1", and a platform code.
    for (std::uint32_t code : {0x62303939u, 0x62313133u, 0x62786131u, 0x5F4D4D56u})
        codes.push_back(code);
    return codes;
}

void BM_DispatchEveryCode(benchmark::State& state) {
    const std::vector<std::uint32_t> codes = EveryCode();
    for (auto _ : state) {
        for (std::uint32_t code : codes) {
            SelectionOutcome outcome = DispatchSelection(code);
            benchmark::DoNotOptimize(outcome);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(codes.size()));
}
BENCHMARK(BM_DispatchEveryCode);

void BM_DispatchFill(benchmark::State& state) {
    const std::uint32_t code = SelectionCodeFor(int(state.range(0)));
    for (auto _ : state) {
        SelectionOutcome outcome = DispatchSelection(code);
        benchmark::DoNotOptimize(outcome);
    }
}
BENCHMARK(BM_DispatchFill)->Arg(1)->Arg(2);

void BM_SelectionCodeRoundTrip(benchmark::State& state) {
    for (auto _ : state) {
        for (int ordinal = kNoElementOrdinal; ordinal <= kLastElementOrdinal; ++ordinal)
            benchmark::DoNotOptimize(OrdinalOfSelectionCode(SelectionCodeFor(ordinal)));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * (kLastElementOrdinal + 1));
}
BENCHMARK(BM_SelectionCodeRoundTrip);

} // namespace

BENCHMARK_MAIN();
