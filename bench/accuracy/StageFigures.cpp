#include "bench/accuracy/StageFigures.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "algorithm/api/g3api_extract.h"
#include "algorithm/api/g3api_state.h"
#include "algorithm/match/g3_match.h"
#include "bench/accuracy/ImpressionAlignment.h"

namespace accuracy {

namespace {

// Reach of a reappearing keypoint and the border a keypoint must keep inside the second
// touch, pixels of the algorithm's feature image; the orientation a kept one stays within.
constexpr double kReach = 2.0;
constexpr double kBorder = 6.0;
constexpr int kOrientationDegrees = 7;
// How far from its true place a keypoint is looked for to tell how often one is found by
// chance.
constexpr double kChanceShift = 15.0;
// Radius of the grey-level alignment and the correlation below which it is not trusted.
constexpr double kAlignRadius = 40.0;
constexpr double kMinCorrelation = 0.3;
constexpr double kMaxTurnOfSecond = 0.35;
constexpr int kFingersPerSource = 100;
constexpr uint64_t kStageStream = 0x5747;

struct FeaturesFree {
    void operator()(g3_features* set) const { g3_free_features(set); }
};
using Features = std::unique_ptr<g3_features, FeaturesFree>;

Features extract(const GreyImage& image) {
    g3_features* set = nullptr;
    return g3_extract_image(image.pixels.data(), image.width, image.height, &set) == 0
               ? Features(set)
               : Features(nullptr);
}

int bitsApart(const g3_feature_point& a, const g3_feature_point& b, int bytes) {
    int bits = 0;
    for (int i = 0; i < bytes; ++i) {
        bits += __builtin_popcount(static_cast<unsigned>(a.descriptor[i] ^ b.descriptor[i]));
    }
    return bits;
}

int angleApart(int a, int b) {
    const int d = std::abs(a - b) % 360;
    return d > 180 ? 360 - d : d;
}

// One touch pair: the places, the features and how the first maps onto the second.
struct TouchPair {
    const TouchCutter* first;
    const TouchCutter* second;
    TouchPlace firstPlace;
    TouchPlace secondPlace;
    RigidMap map;  // first impression to second
    const SensorSetup* sensor;

    // Feature image pixels of the first touch to those of the second.
    PrintSpot carry(const g3_features& a, const g3_features& b, double x, double y) const {
        const double inA = static_cast<double>(sensor->scaled_width) / a.width;
        const PrintSpot onFirst =
            first->printPoint(firstPlace, (x + 0.5) * inA - 0.5, (y + 0.5) * inA - 0.5);
        const PrintSpot onSecond = map.apply(onFirst);
        const PrintSpot inSecond = second->imagePoint(secondPlace, onSecond.x, onSecond.y);
        const double toB = static_cast<double>(b.width) / sensor->scaled_width;
        return {(inSecond.x + 0.5) * toB - 0.5, (inSecond.y + 0.5) * toB - 0.5};
    }
    // Degrees the second touch's content is turned from the first's.
    int turnDegrees() const {
        const double turn = firstPlace.angle + map.turn - secondPlace.angle;
        return static_cast<int>(std::lround(turn * 180.0 / M_PI));
    }
};

const g3_feature_point* nearest(const g3_features& set, PrintSpot at, double reach) {
    const g3_feature_point* found = nullptr;
    double best = reach * reach;
    for (int j = 0; j < set.point_count; ++j) {
        const g3_feature_point& p = set.points[j];
        const double dx = p.x - at.x;
        const double dy = p.y - at.y;
        if (p.angle >= 0 && dx * dx + dy * dy <= best) {
            best = dx * dx + dy * dy;
            found = &p;
        }
    }
    return found;
}

void countKeypoints(const TouchPair& pair, const g3_features& a, const g3_features& b,
                    StageTally& tally, std::mt19937_64& random) {
    const int bytes = tally.descriptorLength / 8;
    const int turn = pair.turnDegrees();
    std::uniform_int_distribution<int> anyOfB(0, b.point_count - 1);
    for (int i = 0; i < a.point_count; ++i) {
        const g3_feature_point& p = a.points[i];
        if (p.angle < 0) {
            continue;
        }
        ++tally.keypoints;
        const PrintSpot at = pair.carry(a, b, p.x, p.y);
        if (at.x < kBorder || at.y < kBorder || at.x > b.width - 1 - kBorder ||
            at.y > b.height - 1 - kBorder) {
            continue;
        }
        ++tally.expected;
        const g3_feature_point& stranger = b.points[anyOfB(random)];
        tally.strangerBits += bitsApart(p, stranger, bytes);
        ++tally.strangerPairs;
        const double heading = std::uniform_real_distribution<double>(-M_PI, M_PI)(random);
        const PrintSpot elsewhere{at.x + kChanceShift * std::cos(heading),
                                  at.y + kChanceShift * std::sin(heading)};
        tally.reappearedByChance += nearest(b, elsewhere, kReach) != nullptr ? 1 : 0;
        const g3_feature_point* q = nearest(b, at, kReach);
        if (q == nullptr) {
            continue;
        }
        ++tally.reappeared;
        tally.polarityKept += q->polarity == p.polarity ? 1 : 0;
        tally.orientationKept += angleApart(q->angle, p.angle + turn) <= kOrientationDegrees;
        tally.descriptorBits += bitsApart(p, *q, bytes);
    }
}

void countMatcher(const g3_features& a, const g3_features& b, StageTally& tally) {
    Features reference(g3_clone_features(&a));
    Features probe(g3_clone_features(&b));
    g3_match_detail detail{};
    int score = 0;
    if (reference && probe && g3_match(reference.get(), probe.get(), g_opt, &detail, &score) == 0) {
        tally.matcherPairs += detail.pair_count;
        tally.matcherScoreZero += score == 0 ? 1 : 0;
    }
    g3_free_match_detail(&detail);
}

void measurePair(const TouchPair& pair, StageTally& tally, std::mt19937_64& random) {
    const Features a = extract(pair.first->cutAt(pair.firstPlace));
    const Features b = extract(pair.second->cutAt(pair.secondPlace));
    if (!a || !b || b->point_count == 0) {
        return;
    }
    ++tally.extractedPairs;
    tally.descriptorLength = 8 * g3_descriptor_length(g_opt, a->descriptor_type);
    countKeypoints(pair, *a, *b, tally, random);
    countMatcher(*a, *b, tally);
}

}  // namespace

void StageTally::add(const StageTally& o) {
    touchPairs += o.touchPairs;
    extractedPairs += o.extractedPairs;
    alignedPairs += o.alignedPairs;
    keypoints += o.keypoints;
    expected += o.expected;
    reappeared += o.reappeared;
    reappearedByChance += o.reappearedByChance;
    polarityKept += o.polarityKept;
    orientationKept += o.orientationKept;
    descriptorBits += o.descriptorBits;
    strangerBits += o.strangerBits;
    strangerPairs += o.strangerPairs;
    matcherPairs += o.matcherPairs;
    matcherScoreZero += o.matcherScoreZero;
    descriptorLength = o.descriptorLength > 0 ? o.descriptorLength : descriptorLength;
}

void StageTally::print(std::FILE* out) const {
    const auto share = [](long part, long whole) {
        return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
    };
    const auto mean = [](long sum, long count) {
        return count > 0 ? static_cast<double>(sum) / static_cast<double>(count) : 0.0;
    };
    std::fprintf(out, "touch pairs %ld: aligned %ld, both extracted %ld\n", touchPairs,
                 alignedPairs, extractedPairs);
    std::fprintf(out, "keypoints a touch                  %7.1f\n",
                 mean(keypoints, extractedPairs));
    std::fprintf(out, "keypoints that reappear            %7.1f %%  (%ld of %ld inside)\n",
                 share(reappeared, expected), reappeared, expected);
    std::fprintf(out, "  by chance (%2.0f pixels away)       %7.1f %%\n", kChanceShift,
                 share(reappearedByChance, expected));
    std::fprintf(out, "  of them polarity kept            %7.1f %%\n",
                 share(polarityKept, reappeared));
    std::fprintf(out, "  of them orientation within %d deg %7.1f %%\n", kOrientationDegrees,
                 share(orientationKept, reappeared));
    std::fprintf(out, "descriptor bits, true pairs        %7.1f of %d\n",
                 mean(descriptorBits, reappeared), descriptorLength);
    std::fprintf(out, "descriptor bits, unrelated pairs   %7.1f\n",
                 mean(strangerBits, strangerPairs));
    std::fprintf(out, "pairs the matcher keeps            %7.1f a touch pair\n",
                 mean(matcherPairs, extractedPairs));
    std::fprintf(out, "touch pairs scoring 0              %7.1f %%\n",
                 share(matcherScoreZero, extractedPairs));
}

std::map<int, StageTally> measureStages(const std::map<int, FingerPrints>& fingers,
                                        const SensorSetup& sensor, double spread,
                                        unsigned firstProbe, unsigned pairsPerImpression,
                                        uint64_t seed) {
    std::map<int, StageTally> tallies;
    for (const auto& [finger, prints] : fingers) {
        if (prints.impressions.size() <= firstProbe) {
            continue;
        }
        StageTally tally;
        const TouchCutter first(prints.impressions[0], sensor, spread);
        std::mt19937_64 random = touchRandom(seed ^ kStageStream, finger, prints.numbers[0]);
        std::uniform_real_distribution<double> turn(-kMaxTurnOfSecond, kMaxTurnOfSecond);
        for (size_t k = firstProbe; k < prints.impressions.size(); ++k) {
            const TouchCutter second(prints.impressions[k], sensor, spread);
            const RigidMap coarse = alignImpressions(prints.impressions[0], prints.impressions[k]);
            for (unsigned n = 0; n < pairsPerImpression; ++n) {
                const std::optional<TouchPlace> place = first.place(random);
                if (!place) {
                    continue;
                }
                double correlation = 0;
                const RigidMap map =
                    refineNear(prints.impressions[0], prints.impressions[k], coarse,
                               {place->x, place->y}, kAlignRadius, correlation);
                const PrintSpot centre = map.apply({place->x, place->y});
                const TouchPair pair{&first, &second,
                                     *place, TouchPlace{centre.x, centre.y, turn(random)},
                                     map,    &sensor};
                ++tally.touchPairs;
                if (correlation >= kMinCorrelation) {
                    ++tally.alignedPairs;
                    measurePair(pair, tally, random);
                }
            }
        }
        tallies[-1].add(tally);
        tallies[finger / kFingersPerSource].add(tally);
    }
    return tallies;
}

}  // namespace accuracy
