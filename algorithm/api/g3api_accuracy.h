#ifndef ALGORITHM_API_G3API_ACCURACY_H
#define ALGORITHM_API_G3API_ACCURACY_H

// Accuracy levels: four pairs of a lower and an upper score threshold, and the
// helpers that move and test the lower one.

extern int g_default_level;
extern int g_accuracy_level;
extern int g_accuracy_lower_threshold;
extern int g_accuracy_match_threshold;
extern int g_accuracy_upper_threshold;

// 0 always; a level outside 0 to 3 brings back the default level.
int set_accuracy_level(int level);
// True when the value is not the current lower threshold.
bool IsUnderAttack(int value);
bool can_learning(int score, int value);

struct dyth_result {
    int threshold;
    int remainder;
};
// The lower threshold moved by the step from x towards y; flag carries the
// direction of the previous call.
dyth_result dyth(int x, int y, int* flag);

#endif
