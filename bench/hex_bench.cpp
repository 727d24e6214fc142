#include <benchmark/benchmark.h>

#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

// Hex dumps of device frames: text out and bytes back, per 4 KiB frame.
static void BM_HexRoundTrip(benchmark::State& state) {
    std::vector<unsigned char> bytes(4096, 0xA5);
    std::vector<char> text(2 * bytes.size() + 1);
    for (auto _ : state) {
        size_t textLength = text.size();
        CommUtil_Hex2String(bytes.data(), bytes.size(), text.data(), &textLength, 0);
        size_t length = bytes.size();
        CommUtil_String2Hex(text.data(), bytes.data(), &length);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4096);
}
BENCHMARK(BM_HexRoundTrip);
