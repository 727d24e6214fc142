/*
 * Compares every probe point with every reference point once, keeps the distances in a table, and
 * reuses that table while testing up to three candidate shifts. Each test moves the reference set
 * in place, looks for a near partner of each remaining probe point, then moves the set back. The
 * reference is therefore changed during a match and must not be used elsewhere meanwhile. The
 * partner search depends on the reference being in row order, which a uniform shift preserves.
 */
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "algorithm/match/qm_lib.h"

// Two quick-match sets are aligned by translation only: each of the three most
// distinctive descriptor pairs proposes a shift, and the shift under which most
// other points find a close partner with a similar descriptor wins.

namespace {

constexpr int kSeeds = 3;
// Sixteen descriptor bytes differ in at most 128 bits, so 255 cannot be a real distance and still
// fits a table cell.
constexpr int kOtherPolarity = 255;
constexpr int kPairBase = 40;
constexpr int kNear = 4;
// The squared limit is the tighter one: an offset of (3, 0) gives 9 and passes, (3, 1) gives 10
// and fails.
constexpr int kNearSquared = 10;

struct Limits {
    int max_distance = 22;
    int score_target = 120;
    int ratio_gap = 7;
};

struct Seed {
    int probe;
    int reference;
    int distance;
};

// A stored count is trusted only within the set's room.
int pointsOf(const qm_features* set) {
    const int room = QM_MAX_POINTS;
    return set->count < 0 ? 0 : (set->count > room ? room : set->count);
}

int pairsOf(const qm_match_detail* detail) {
    const int room = QM_MAX_POINTS;
    return detail->count < 0 ? 0 : (detail->count > room ? room : detail->count);
}

int hamming(const qm_point& a, const qm_point& b) {
    int bits = 0;
    for (int i = 0; i < QM_DESCRIPTOR_BYTES; ++i) {
        bits += __builtin_popcount(static_cast<unsigned>(a.descriptor[i] ^ b.descriptor[i]));
    }
    return bits;
}

using Table = uint8_t[QM_MAX_POINTS][QM_MAX_POINTS];

// Fills the table and keeps the three closest distinctive pairs, ascending, a
// later equal one behind.
int findSeeds(const qm_features* probe, const qm_features* reference, const Limits& limits,
              Table& table, Seed seeds[kSeeds]) {
    int held = 0;
    for (int i = 0; i < pointsOf(probe); ++i) {
        int best = kOtherPolarity;
        int second = kOtherPolarity;
        int best_j = -1;
        for (int j = 0; j < pointsOf(reference); ++j) {
            const int d = probe->points[i].polarity == reference->points[j].polarity
                              ? hamming(probe->points[i], reference->points[j])
                              : kOtherPolarity;
            // The whole row is stored even when the probe point yields no seed, because trySeed
            // may look up any pair.
            table[i][j] = static_cast<uint8_t>(d);
            if (d < best) {
                second = best;
                best = d;
                best_j = j;
            } else if (d < second) {
                second = d;
            }
        }
        // With the default gap of 7, a best of 12 needs a runner-up of at least 19. A point with
        // just one reference of its polarity keeps 255 as runner-up and so counts as distinctive.
        if (best_j < 0 || best >= limits.max_distance || second - best < limits.ratio_gap) {
            continue;
        }
        int at = 0;
        while (at < held && seeds[at].distance <= best) {
            ++at;
        }
        if (at >= kSeeds) {
            continue;
        }
        // Later seeds move down one place and the last falls out when full: 5, 9, 12 with a new 9
        // becomes 5, 9, 9, the new one third.
        for (int k = held < kSeeds ? held : kSeeds - 1; k > at; --k) {
            seeds[k] = seeds[k - 1];
        }
        seeds[at] = {i, best_j, best};
        held += held < kSeeds ? 1 : 0;
    }
    return held;
}

// Pairs the other probe points under the seed's shift; the score of the pairs.
int trySeed(const qm_features* probe, qm_features* reference, const Seed& seed,
            const Limits& limits, const Table& table, qm_match_detail* detail) {
    const int dx = reference->points[seed.reference].x - probe->points[seed.probe].x;
    const int dy = reference->points[seed.reference].y - probe->points[seed.probe].y;
    detail->count = 0;
    detail->dx = static_cast<int16_t>(dx);
    detail->dy = static_cast<int16_t>(dy);
    // Subtracting the shift lays the reference over the probe: a seed at x = 30 against a probe at
    // x = 22 gives dx = 8, and every reference point moves left by 8.
    qm_shift_feature(reference, dx, dy);
    int score = 0;
    for (int k = 0; k < pointsOf(probe); ++k) {
        // The seed pair fits by construction, so it is neither scored nor listed; a seed without
        // further support scores 0.
        if (k == seed.probe) {
            continue;
        }
        const int j = qm_feat_is_near(reference, &probe->points[k]);
        // Only the first near reference point is considered, and a pair of opposite polarity fails
        // through its 255. The same reference point may serve several probe points.
        if (j >= 0 && table[k][j] < limits.max_distance) {
            detail->pairs[detail->count++] = {static_cast<uint8_t>(k), static_cast<uint8_t>(j),
                                              table[k][j], 0};
            // Under the default limit a pair adds 19 to 40; six pairs at distance 20 reach 6 * 20
            // = 120, the default target.
            score += kPairBase - table[k][j];
        }
    }
    // Undoing the shift gives the next seed, and the caller, the original coordinates.
    qm_shift_feature(reference, -dx, -dy);
    return score;
}

}  // namespace

int qm_match(qm_features* probe, qm_features* reference, qm_match_detail* detail,
             const qm_option* option) {
    Limits limits;
    if (option != nullptr) {
        limits = {option->max_distance, option->score_target, option->ratio_gap};
    }
    Table table;
    Seed seeds[kSeeds] = {};
    const int held = findSeeds(probe, reference, limits, table, seeds);
    // Each seed writes to its own scratch detail, so a weaker later seed cannot overwrite the best
    // result.
    qm_match_detail trial;
    int best = 0;
    detail->count = 0;
    detail->dx = 0;
    detail->dy = 0;
    for (int s = 0; s < held; ++s) {
        const int score = trySeed(probe, reference, seeds[s], limits, table, &trial);
        // Reaching the target ends the search, even if a later seed might score higher.
        if (score >= limits.score_target) {
            qm_copy_match_detail(detail, &trial);
            return score;
        }
        // On a tie the earlier seed stays, which is the one with the closer or equal descriptor
        // distance.
        if (score > best) {
            best = score;
            qm_copy_match_detail(detail, &trial);
        }
    }
    return best;
}

void qm_shift_feature(qm_features* set, int dx, int dy) {
    for (int i = 0; i < pointsOf(set); ++i) {
        set->points[i].x = static_cast<int16_t>(set->points[i].x - dx);
        set->points[i].y = static_cast<int16_t>(set->points[i].y - dy);
    }
}

// The reference is in row order: the search ends at the first row too far down.
int qm_feat_is_near(const qm_features* reference, const qm_point* position) {
    for (int j = 0; j < pointsOf(reference); ++j) {
        const int dy = reference->points[j].y - position->y;
        // All later points lie at least as far down, so none of them can be near either.
        if (dy > kNear) {
            break;
        }
        const int dx = reference->points[j].x - position->x;
        if (std::abs(dy) <= kNear && std::abs(dx) <= kNear && dx * dx + dy * dy < kNearSquared) {
            return j;
        }
    }
    return -1;
}

void qm_copy_match_detail(qm_match_detail* dst, const qm_match_detail* src) {
    const int n = pairsOf(src);
    // Only the head and the pairs in use are copied; later entries of dst keep their old content.
    std::memcpy(dst, src, offsetof(qm_match_detail, pairs) + sizeof(qm_pair) * n);
}

int qm_find_matched_feat(int index, const qm_match_detail* detail) {
    for (int i = 0; i < pairsOf(detail); ++i) {
        if (detail->pairs[i].probe == index) {
            return i;
        }
    }
    return -1;
}

int qm_find_matched_featv(int index, const qm_match_detail* detail) {
    // Several pairs can share a reference point; the index of the first is returned.
    for (int i = 0; i < pairsOf(detail); ++i) {
        if (detail->pairs[i].reference == index) {
            return i;
        }
    }
    return -1;
}
