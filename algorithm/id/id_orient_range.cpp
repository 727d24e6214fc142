/*
 * Finds the run of w neighbouring steps on a circular orientation histogram that holds the most
 * entries, sliding one sum round the circle.
 */
#include <algorithm>
#include <cstdint>

#include "algorithm/id/idsys.h"

namespace idsys {

int IDcount_dir(const int32_t* hist, int w, int* end) {
    if (hist == nullptr || w < 1) {
        return 0;
    }
    constexpr int kSteps = kIdOrientSteps;
    // A window wider than the circle takes every step w / 120 times over.
    int64_t total = 0;
    for (int i = 0; i < kSteps; ++i) {
        total += hist[i];
    }
    const int rest = w % kSteps;
    int64_t sum = total * (w / kSteps);
    for (int i = 0; i < rest; ++i) {
        sum += hist[i];
    }
    int64_t best = 0;
    int bestStart = -1;
    for (int start = 0; start < kSteps; ++start) {
        if (start > 0) {
            // With rest 10 and start 1, bin 10 enters and bin 0 leaves.
            sum += hist[(start - 1 + rest) % kSteps] - int64_t{hist[start - 1]};
        }
        // Ties keep the earliest start; an empty histogram leaves end unwritten.
        if (sum > best) {
            best = sum;
            bestStart = start;
        }
    }
    // One past the last step, in 1..120: start 115 with rest 10 gives 5.
    if (bestStart >= 0 && end != nullptr) {
        *end = (bestStart + rest + kSteps - 1) % kSteps + 1;
    }
    return static_cast<int>(std::min<int64_t>(best, INT32_MAX));
}

int idcount_dir(const int32_t* hist, int w) {
    return IDcount_dir(hist, w, nullptr);
}

}  // namespace idsys
