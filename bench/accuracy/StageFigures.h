#ifndef BENCH_ACCURACY_STAGEFIGURES_H
#define BENCH_ACCURACY_STAGEFIGURES_H

#include <cstdint>
#include <cstdio>
#include <map>

#include "bench/accuracy/PrintFolder.h"
#include "bench/accuracy/TouchCutter.h"

namespace accuracy {

// What becomes of a finger's keypoints between two impressions, counted over pairs of
// touches of the same place: one cut near the centre of the finger's first impression,
// the other where the alignment of the impressions puts that place on a later
// impression, turned anew.
struct StageTally {
    long touchPairs = 0;
    long alignedPairs = 0;        // whose grey levels correlate well enough to trust the map
    long extractedPairs = 0;      // aligned, and both touches extracted
    long keypoints = 0;           // of the first touches of those
    long expected = 0;            // keypoints that fall inside the second touch
    long reappeared = 0;          // a keypoint of the second touch within reach
    long reappearedByChance = 0;  // one within reach of a point some way off
    long polarityKept = 0;
    long orientationKept = 0;
    long descriptorBits = 0;  // summed over the reappeared pairs
    long strangerBits = 0;    // summed over pairs of a keypoint and an unrelated one
    long strangerPairs = 0;
    long matcherPairs = 0;  // pairs the matcher keeps for the touch pair
    long matcherScoreZero = 0;
    int descriptorLength = 0;  // bits

    void add(const StageTally& other);
    void print(std::FILE* out) const;
};

// The stage figures of every finger with impressions beyond `firstProbe`, by source
// (digits of the finger's number above the last two); -1 holds them all. The algorithm
// must be started for the sensor.
std::map<int, StageTally> measureStages(const std::map<int, FingerPrints>& fingers,
                                        const SensorSetup& sensor, double spread,
                                        unsigned firstProbe, unsigned pairsPerImpression,
                                        uint64_t seed);

}  // namespace accuracy

#endif
