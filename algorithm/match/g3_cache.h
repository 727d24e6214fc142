#ifndef ALGORITHM_MATCH_G3_CACHE_H
#define ALGORITHM_MATCH_G3_CACHE_H

#include "algorithm/features/g3_features.h"
#include "algorithm/platform/g3_option.h"

// A cache of verified probes that were not learned at once: an enrol feature
// whose views are the cached sets, most useful first. Sets showing the same
// finger region are merged; later the cached sets are offered to a template.

// Puts the probe in: -1002 for a null argument or a capacity or cache count
// outside 1..64 (0..64 for the count),
// -1000 when the probe cannot be copied, else the result of the last match run
// (0 when none ran).
int g3_cache_add(g3_enroll_feature* cache, int capacity, const g3_features* probe,
                 const g3_option* option);
// Lets the first cached set that matches the template teach it: 0 when one did
// (it leaves the cache), -1003 when none did or the cache is empty, -1000 on a
// matcher failure, -1002 for a null argument.
int g3_cache_learning(g3_enroll_feature* enrolled, g3_enroll_feature* cache,
                      const g3_option* option);

#endif
