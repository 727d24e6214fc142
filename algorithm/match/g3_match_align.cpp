/*
 * Turns and shifts a probe set onto a reference set, working from the point pairs already in
 * w->main. A pair is rejected by setting G3_PAIR_MARK in its distance word, so pair indices stay
 * valid until g3_drop_marked_pairs closes the gaps. One entry point trusts a single voted
 * rotation, the other tries several and keeps the one with most survivors. Both return a
 * g3_aligned value that tells the caller how to go on. g3_take_secondary_pairs relies on the probe
 * having been moved already, because it compares positions directly.
 */
#include <cstdint>
#include <cstring>

#include "algorithm/match/g3_match_geometry.h"
#include "algorithm/match/g3_match_parts.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_angle_tables.h"
#include "algorithm/platform/g3_fixed_point.h"
#include "algorithm/platform/g3_result.h"

namespace {

constexpr int kMaxWindow = 360;
// The window is clamped to 360, so half is at most 180 and the histogram fills at most 720 bins.
// Clearing 361 bins from rotation 359 also ends at bin 719.
constexpr int kBinSlots = 360 + kMaxWindow + 1;

bool marked(const g3_match_detail& list, int i) {
    return (list.distances[i] & G3_PAIR_MARK) != 0;
}

// How far the probe point is turned against its reference, folded into 0..359: probe 10 and
// reference 350 give 10 - 350 + 360 = 20.
int pairTurn(const g3_match_detail& list, int i) {
    return angle_abs_diff(list.probe_points[i]->angle, list.ref_points[i]->angle);
}

int unmarkedCount(const g3_match_detail& list) {
    int count = 0;
    for (int i = 0; i < list.pair_count; ++i) {
        count += marked(list, i) ? 0 : 1;
    }
    return count;
}

void markFarTurns(g3_match_detail& list, int rotation, int window) {
    for (int i = 0; i < list.pair_count; ++i) {
        if (angle_diff(rotation, pairTurn(list, i)) > window) {
            list.distances[i] |= G3_PAIR_MARK;
        }
    }
}

// Per pair of one candidate round: the rotated probe position and its offset to
// the reference point.
struct RoundArrays {
    int32_t* dx;
    int32_t* dy;
    int32_t* rx;
    int32_t* ry;
    int32_t* winners;
    int winner_count;
    int32_t* block;

    // One allocation is cut into five arrays of equal length. With no pairs one slot is still
    // requested, so that a null block means failure; the caller must test block before using the
    // arrays.
    explicit RoundArrays(int n) : winner_count(0) {
        const size_t slots = n > 0 ? static_cast<size_t>(n) : 1;
        block = static_cast<int32_t*>(KSCAlloc(5 * slots, sizeof(int32_t)));
        dx = block;
        dy = block + slots;
        rx = block + 2 * slots;
        ry = block + 3 * slots;
        winners = block + 4 * slots;
    }
    ~RoundArrays() { KSFree(block); }
    RoundArrays(const RoundArrays&) = delete;
    RoundArrays& operator=(const RoundArrays&) = delete;
};

// The weighted mean angle of the first strictly heaviest window, 0 when the
// histogram is empty or voting is off.
int voteRotation(const int64_t* bins, int count, int window, int half, const g3_option* o) {
    if (o->window_voting == 0) {
        return 0;
    }
    int64_t sum = 0;
    int64_t weighted = 0;
    int64_t best_sum = 0;
    int64_t best_weighted = 0;
    // A window slides over the bins with a running sum and angle-weighted sum. Bin b stands for
    // angle b - half, so the extended ends carry angles below 0 and above 359 and a peak around 0
    // is not split.
    for (int b = 0; b < count; ++b) {
        sum += bins[b];
        weighted += static_cast<int64_t>(b - half) * bins[b];
        if (b >= window) {
            sum -= bins[b - window];
            weighted -= static_cast<int64_t>(b - window - half) * bins[b - window];
        }
        // The first full window ends at bin window - 1. The strict comparison keeps the earliest
        // of equal windows.
        if (b >= window - 1 && sum > best_sum) {
            best_sum = sum;
            best_weighted = weighted;
        }
    }
    if (best_sum == 0) {
        return 0;
    }
    // The mean is taken in Q10 and rounded to the nearest degree, halves away from zero: 12.5 is
    // 12800 and gives 13, -2.5 is -2560 and gives -3.
    const int64_t m = best_weighted * 1024 / best_sum;
    const int angle = static_cast<int>(m < 1 ? (m + 511) >> 10 : (m + 512) >> 10);
    // Folds a mean from the extended ends back into 0..359, for example -3 to 357.
    return (angle % 360 + 360) % 360;
}

// One candidate: pairs that turn otherwise are dropped, the others vote for the
// offsets; returns the pairs that survive.
int tryCandidate(g3_match_work* w, int rotation, RoundArrays& a, int* ox, int* oy) {
    g3_match_detail& list = w->main;
    const int window = w->option->rotation_window;
    const int c = g3_q16_to_q10(COS_2E16[g3_minus_angle(rotation)]);
    const int s = g3_q16_to_q10(SIN_2E16[g3_minus_angle(rotation)]);
    // Half the image side in Q10: a width of 100 gives 51200, which is 50 x 1024.
    const int cx = w->probe->width << 9;
    const int cy = w->probe->height << 9;
    int live = list.pair_count;
    for (int i = 0; i < list.pair_count; ++i) {
        if (angle_diff(rotation, pairTurn(list, i)) > window) {
            // The arrays keep stale values for this pair; the mark is what keeps them out of the
            // offset votes.
            list.distances[i] |= G3_PAIR_MARK;
            --live;
            continue;
        }
        // Local copies are rotated, so the probe stays as it was for the next candidate.
        int32_t x = list.probe_points[i]->x;
        int32_t y = list.probe_points[i]->y;
        g3_rotate_kf(&x, &y, c, s, cx, cy);
        a.rx[i] = x;
        a.ry[i] = y;
        a.dx[i] = x - list.ref_points[i]->x;
        a.dy[i] = y - list.ref_points[i]->y;
    }
    *ox = choose_best_offset(&list, a.dx, a.rx, G3_FIELD_X, &live, w->option);
    *oy = choose_best_offset(&list, a.dy, a.ry, G3_FIELD_Y, &live, w->option);
    // The x vote ran first and the y vote saw just the pairs it left unmarked, so this counts
    // pairs that agree on turn and both offsets.
    return live;
}

// Indices are saved because the marks are cleared between rounds. They hold as long as no pair is
// removed before keepWinners.
void rememberWinners(const g3_match_detail& list, RoundArrays& a) {
    a.winner_count = 0;
    for (int i = 0; i < list.pair_count; ++i) {
        if (!marked(list, i)) {
            a.winners[a.winner_count++] = i;
        }
    }
}

// Rebuilds the marks of the best round, whatever the last round left. With no winners every pair
// ends up marked.
void keepWinners(g3_match_detail& list, const RoundArrays& a) {
    for (int i = 0; i < list.pair_count; ++i) {
        list.distances[i] |= G3_PAIR_MARK;
    }
    for (int k = 0; k < a.winner_count; ++k) {
        list.distances[a.winners[k]] &= ~G3_PAIR_MARK;
    }
}

void unmarkAll(g3_match_detail& list) {
    for (int i = 0; i < list.pair_count; ++i) {
        list.distances[i] &= ~G3_PAIR_MARK;
    }
}

// The reach is a square with inclusive limits, tested on each axis, and the angle must agree too.
bool inSecondaryReach(const g3_match_work* w, const g3_feature_point* ref,
                      const g3_feature_point* probe) {
    const g3_option* o = w->option;
    const int64_t dx = static_cast<int64_t>(probe->x) - ref->x;
    const int64_t dy = static_cast<int64_t>(probe->y) - ref->y;
    return dx <= o->offset_window && -dx <= o->offset_window && dy <= o->offset_window &&
           -dy <= o->offset_window && angle_diff(probe->angle, ref->angle) <= o->rotation_window;
}

}  // namespace

g3_aligned g3_align_single_rotation(g3_match_work* w) {
    g3_match_detail& list = w->main;
    const g3_option* o = w->option;
    const int rotation = choose_rotation(&list, o->rotation_window, o);
    markFarTurns(list, rotation, o->rotation_window);
    list.rotation = static_cast<int16_t>(rotation);
    // With one pair or none left there is nothing to vote on, so the probe is not moved and the
    // caller goes straight to scoring.
    if (unmarkedCount(list) <= 1) {
        g3_drop_marked_pairs(w);
        return g3_aligned::scoring;
    }
    // The offsets mean something only once the turn is taken out, so the rotation comes before
    // both filters. If a filter then runs out of memory, the probe is already rotated.
    g3_rotate_feature_new10_2(w->probe, rotation);
    if (filter_offset_fields(&list, G3_FIELD_X, o->offset_window, o) != G3_OK ||
        filter_offset_fields(&list, G3_FIELD_Y, o->offset_window, o) != G3_OK) {
        return g3_aligned::no_memory;
    }
    g3_drop_marked_pairs(w);
    g3_shift_feature(w->probe, list.offset_x, list.offset_y);
    return g3_aligned::neighbours;
}

// Several rotations are tried, each from the heaviest part of the rotation
// histogram not yet tried; the one most pairs agree with wins.
g3_aligned g3_align_rotation_candidates(g3_match_work* w) {
    g3_match_detail& list = w->main;
    const g3_option* o = w->option;
    if (o->relational_filter == 1) {
        keypoint_relational_filtering(&list);
    }
    RoundArrays arrays(list.pair_count);
    if (arrays.block == nullptr) {
        return g3_aligned::no_memory;
    }
    // Clamping keeps the histogram inside kBinSlots; a window of 0 makes the rounds use rotation
    // 0.
    const int window = o->rotation_window < 0
                           ? 0
                           : (o->rotation_window > kMaxWindow ? kMaxWindow : o->rotation_window);
    const int half = window / 2;
    const int count = 360 + 2 * half;
    int64_t bins[kBinSlots] = {};
    fill_rotation_bins(&list, half, o, bins);
    int best_live = 0;
    for (int round = 0; round < o->rotation_candidates; ++round) {
        const int rotation = window > 0 ? voteRotation(bins, count, window, half, o) : 0;
        int ox = 0;
        int oy = 0;
        const int live = tryCandidate(w, rotation, arrays, &ox, &oy);
        // A later candidate must beat the best one strictly, so on a tie the earlier rotation
        // stays.
        if (live > best_live) {
            best_live = live;
            list.rotation = static_cast<int16_t>(rotation);
            list.offset_x = static_cast<int16_t>(ox);
            list.offset_y = static_cast<int16_t>(oy);
            rememberWinners(list, arrays);
        }
        if (best_live >= 2 * o->enough_pairs) {
            break;
        }
        // Empties the bins centred on this rotation so the next vote finds another peak. With half
        // 15 and rotation 40, bins 40..70 go, which are angles 25..55.
        std::memset(bins + rotation, 0, sizeof(int64_t) * (2 * half + 1));
        unmarkAll(list);
    }
    keepWinners(list, arrays);
    g3_drop_marked_pairs(w);
    if (list.pair_count < 2) {
        return g3_aligned::scoring;
    }
    // The probe itself moves here for the first time, by the winning rotation and offsets stored
    // in the list.
    g3_rotate_and_shift_feature(w->probe, &list, 1);
    return g3_aligned::neighbours;
}

// Pairs that lost the ratio test come back when the alignment puts them in
// place; then the main distances are weighed by the probe points' uniqueness.
void g3_take_secondary_pairs(g3_match_work* w) {
    if (w->main.pair_count <= 1) {
        return;
    }
    if (w->option->secondary_pairs == 1 && w->secondary.distances != nullptr) {
        for (int i = 0; i < w->secondary.pair_count; ++i) {
            g3_feature_point* probe = w->secondary.probe_points[i];
            g3_feature_point* ref = w->secondary.ref_points[i];
            if (probe != nullptr && inSecondaryReach(w, ref, probe) &&
                g3_append_pair(w, &w->main, ref, probe, w->secondary.distances[i])) {
                // g3_append_pair puts the new pair last, so its index is the count less one.
                w->probe_main[g3_probe_index(w, probe)] = w->main.pair_count - 1;
            }
        }
    }
    // Weighing comes after the secondary pairs are added, so they are weighed as well. It changes
    // the distances in place and must run once.
    if (w->uniqueness) {
        for (int i = 0; i < w->main.pair_count; ++i) {
            w->main.distances[i] = adjust_dist_by_uniqueness(
                w->main.distances[i], w->main.probe_points[i]->uniqueness, w->option);
        }
    }
}
