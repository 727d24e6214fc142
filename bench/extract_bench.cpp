#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstring>
#include <vector>

#include "algorithm/api/g3_sensor_config.h"
#include "algorithm/extract/g3_extract.h"
#include "algorithm/image/g3_sys.h"
#include "tests/unit/algorithm/ridge_test_util.h"

// Feature extraction of RA520 touches (57 x 46, sensor type 19), one image per
// iteration on one core, over a few touches of different fingers.
//
// An extraction allocates its images and matrices per call (a few hundred
// kilobytes at its peak), and glibc hands the top of its heap back to the kernel
// when they are freed, so every call faults those pages in again. The second
// variant keeps the heap (as a long-running process with a larger heap tends to)
// and so shows the extraction's own work.
namespace {

constexpr int kWidth = 57;
constexpr int kHeight = 46;
constexpr int kTouches = 8;
constexpr int kDefaultTrimThreshold = 128 * 1024;

void extractTouches(benchmark::State& state) {
    g3_option* option = g3_alloc_option();
    g3api_set_opt(19, option);
    std::vector<unsigned char**> touches;
    for (unsigned finger = 0; finger < kTouches; ++finger) {
        const std::vector<unsigned char> pixels =
            RidgeFinger(finger + 1).touch(kWidth, kHeight, finger % 3, finger % 2, finger, 3);
        unsigned char** image = G3AllocByteImage(kWidth, kHeight);
        std::memcpy(image[0], pixels.data(), pixels.size());
        touches.push_back(image);
    }
    size_t next = 0;
    int64_t points = 0;
    for (auto _ : state) {
        g3_features* out = nullptr;
        if (g3_extract(touches[next], kWidth, kHeight, &out, option) == 0) {
            points += out->point_count;
            g3_free_features(out);
        }
        next = (next + 1) % touches.size();
    }
    state.counters["points"] =
        benchmark::Counter(static_cast<double>(points), benchmark::Counter::kAvgIterations);
    for (unsigned char** image : touches) {
        G3FreeImage(image);
    }
    g3_free_option(option);
}

void BM_ExtractRA520(benchmark::State& state) {
    extractTouches(state);
}
BENCHMARK(BM_ExtractRA520)->Unit(benchmark::kMicrosecond);

void BM_ExtractRA520_HeapKept(benchmark::State& state) {
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    extractTouches(state);
    mallopt(M_TRIM_THRESHOLD, kDefaultTrimThreshold);
}
BENCHMARK(BM_ExtractRA520_HeapKept)->Unit(benchmark::kMicrosecond);

}  // namespace
