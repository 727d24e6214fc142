/*
 * Keeps the current score thresholds in globals and derives learning decisions and threshold moves
 * from them. set_accuracy_level loads a pair from the table; can_learning and dyth then read
 * whatever pair is current, so a level change affects their next call. dyth returns its result and
 * leaves the globals alone.
 */
#include "algorithm/api/g3api_accuracy.h"

namespace {

struct Level {
    int lower;
    int upper;
};

constexpr Level kLevels[] = {{40, 68}, {46, 79}, {56, 86}, {86, 87}};
constexpr int kLevelCount = 4;
constexpr int kLearnAbove = 150;
constexpr int kLearnBelow = 65;

int clamp(int value, int low, int high) {
    return value < low ? low : (value > high ? high : value);
}

}  // namespace

int g_default_level = 1;
int g_accuracy_level = 1;
int g_accuracy_lower_threshold = 46;
int g_accuracy_match_threshold = 47;
int g_accuracy_upper_threshold = 79;

int set_accuracy_level(int level) {
    if (level == g_accuracy_level) {
        return 0;
    }
    const bool known = level >= 0 && level < kLevelCount;
    g_accuracy_level = known ? level : g_default_level;
    const Level& chosen = kLevels[known ? level : 1];
    g_accuracy_match_threshold = chosen.lower;
    g_accuracy_lower_threshold = chosen.lower;
    g_accuracy_upper_threshold = chosen.upper;
    return 0;
}

bool IsUnderAttack(int value) {
    return value != g_accuracy_lower_threshold;
}

// Learning needs a score from 65 to 150 inclusive and a value equal to the current lower
// threshold.
bool can_learning(int score, int value) {
    if (score > kLearnAbove || score < kLearnBelow) {
        return false;
    }
    return !IsUnderAttack(value);
}

dyth_result dyth(int x, int y, int* flag) {
    const int d = y - x;
    int step = 0;
    int divisor = 16;
    if (y < x && y < g_accuracy_lower_threshold) {
        *flag = 0;
        divisor = 8;
        step = clamp(d / divisor, -12, 0);
    } else if (y < x) {
        step = clamp(d / divisor, 1, 3);
    } else if (*flag != 0) {
        // With flag set, x = 60 and y = 100: d = 40, step 5, threshold 55, remainder 0.
        divisor = 8;
        step = clamp(d / divisor, 2, 6);
    } else {
        *flag = 1;
        step = clamp(d / divisor, 1, 3);
    }
    // Keeps the result between the lower and upper thresholds, whatever the step.
    int threshold = g_accuracy_lower_threshold;
    if (x - step >= g_accuracy_lower_threshold) {
        threshold = x - step < g_accuracy_upper_threshold ? x - step : g_accuracy_upper_threshold;
    }
    return {threshold, d % divisor};
}
