#include <cstdint>

#include "algorithm/match/g3_match_geometry.h"
#include "algorithm/platform/g3_fixed_point.h"

namespace {

constexpr int kBreakpoints = 25;
constexpr int32_t kInput[kBreakpoints] = {
    0,    208,   434,   710,   1125,  1508,  2353,  3536,  4716,  5895,  6922,  7926, 8947,
    9996, 11003, 12018, 13009, 14055, 15007, 16005, 16961, 17917, 18934, 19928, 20922};
constexpr int32_t kProbability[kBreakpoints] = {34,  63,  132, 161, 183, 272,  349, 373, 411,
                                                449, 500, 582, 634, 653, 712,  732, 777, 815,
                                                854, 894, 961, 975, 994, 1010, 1023};
constexpr int32_t kCertain = 1024;

int magnitude(int64_t v) {
    for (int i = 0; i + 1 < kBreakpoints; ++i) {
        if (v >= kInput[i] && v < kInput[i + 1]) {
            return static_cast<int>(
                ((v - kInput[i]) * kProbability[i + 1] + (kInput[i + 1] - v) * kProbability[i]) /
                (kInput[i + 1] - kInput[i]));
        }
    }
    return kCertain;
}

}  // namespace

// Linear between the breakpoints; 0 counts as negative.
int get_predict_probability(int v) {
    const int p = magnitude(v < 0 ? -static_cast<int64_t>(v) : v);
    return v > 0 ? p : -p;
}

// The probability places the score about the threshold t: below t within t on
// either side, above it within the distance from t to predict_upper.
int normalize_predict_score(int score, int v, const g3_option* option) {
    const int64_t t = option->match_threshold;
    const int64_t p = get_predict_probability(v);
    const int64_t span = score < t ? t : option->predict_upper - t;
    return static_cast<int>(t + g3_round_q10(p * span));
}
