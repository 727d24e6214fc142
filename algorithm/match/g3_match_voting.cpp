/*
 * Finds the rotation and the x or y offset that most pair weight agrees on, and marks the pairs
 * that disagree with an offset. Each unmarked pair votes with a weight taken from its descriptor
 * distance, and the heaviest window of neighbouring values gives a weighted mean. Rotation uses a
 * fixed histogram around the circle, while offsets use sorted votes, whose memory does not grow
 * with the range of values. A mark is a bit inside the stored distance, so marked pairs keep their
 * place in the list and later calls skip them.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "algorithm/match/g3_match_geometry.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

namespace {

constexpr int kMaxRotationBins = 720;

bool marked(const g3_match_detail* list, int i) {
    return (list->distances[i] & G3_PAIR_MARK) != 0;
}

void mark(g3_match_detail* list, int i) {
    list->distances[i] |= G3_PAIR_MARK;
}

int unmarkedCount(const g3_match_detail* list) {
    int count = 0;
    for (int i = 0; i < list->pair_count; ++i) {
        count += marked(list, i) ? 0 : 1;
    }
    return count;
}

// Closer descriptors vote more.
int pairWeight(int32_t distance, const g3_option* option) {
    // A spread of 40 weighs 21 with ml_descriptor and 3 without. A distance far enough above
    // distance_base gives a weight of 0 or less, which is why the searches ask for a positive sum.
    const int spread = option->distance_base - distance;
    return option->ml_descriptor != 0 ? spread / 2 + 1 : spread / 16 + 1;
}

int32_t fieldOf(const g3_feature_point* point, int field) {
    switch (field) {
        case G3_FIELD_X:
            return point->x;
        case G3_FIELD_Y:
            return point->y;
        default:
            return point->angle;
    }
}

// Probe minus reference: positions as 16-bit differences, angles folded to 0..359.
int32_t fieldDiff(const g3_match_detail* list, int i, int field) {
    const int32_t probe = fieldOf(list->probe_points[i], field);
    const int32_t ref = fieldOf(list->ref_points[i], field);
    return field == G3_FIELD_ANGLE ? angle_abs_diff(probe, ref) : static_cast<int16_t>(probe - ref);
}

struct Vote {
    int32_t value;
    int32_t weight;
};

struct Window {
    int64_t smallest = 0;  // the value of index 0
    int64_t sum = 0;
    int64_t weighted = 0;  // sum of index x weight, indices counted from smallest
};

// The window of `width` consecutive values, starting at index 0, 1, ... up to
// where it ends at the largest value, with the first strictly largest positive
// sum: the histogram search, run over the sorted votes. A window's sum changes
// only where a vote enters or leaves it, so only those starts (and 0) are tried,
// in ascending order. False when no window sums above 0.
class WindowSearch {
  public:
    // Sorts the caller's array in place and reads its first and last vote, so count must be at
    // least 1.
    WindowSearch(Vote* votes, int count, int width) : votes_(votes), count_(count), width_(width) {
        std::sort(votes, votes + count,
                  [](const Vote& a, const Vote& b) { return a.value < b.value; });
        best_.smallest = votes[0].value;
        const int64_t range = votes[count - 1].value - best_.smallest + 1;
        // The last start puts the window's end on the largest value: values 5 to 20 have range 16,
        // so width 4 stops at index 12. A window wider than the range has start 0 only.
        last_ = std::max<int64_t>(0, range - width);
    }

    bool run(Window* best) {
        if (width_ < 1) {
            return false;
        }
        // The votes are sorted, so entering and leaving starts both ascend and two cursors can
        // merge them. Each pass skips the events at or before the current start, so the next start
        // is strictly larger and the loop ends.
        int enter = 0;
        int leave = 0;
        int64_t start = 0;
        while (true) {
            try_start(start);
            while (enter < count_ && entering(enter) <= start) {
                ++enter;
            }
            while (leave < count_ && leaving(leave) <= start) {
                ++leave;
            }
            if (enter == count_ && leave == count_) {
                break;
            }
            start = std::min(enter < count_ ? entering(enter) : INT64_MAX,
                             leave < count_ ? leaving(leave) : INT64_MAX);
        }
        *best = best_;
        return found_;
    }

  private:
    int64_t index(int i) const { return votes_[i].value - best_.smallest; }
    // Events outside the allowed starts are pulled to the nearest end, so no start beyond last_ is
    // tried.
    int64_t clamp(int64_t start) const { return std::min(std::max<int64_t>(start, 0), last_); }
    // With width 4, a vote at index 10 enters at start 7 and leaves at start 11.
    int64_t entering(int i) const { return clamp(index(i) - width_ + 1); }
    int64_t leaving(int i) const { return clamp(index(i) + 1); }

    // Starts must not descend, as both cursors only move forward. Votes are added before others
    // are removed, so a vote that the window jumped over is added and taken out again, leaving the
    // sums right.
    void try_start(int64_t start) {
        for (; high_ < count_ && index(high_) < start + width_; ++high_) {
            sum_ += votes_[high_].weight;
            weighted_ += index(high_) * votes_[high_].weight;
        }
        for (; low_ < count_ && index(low_) < start; ++low_) {
            sum_ -= votes_[low_].weight;
            weighted_ -= index(low_) * votes_[low_].weight;
        }
        if (sum_ > best_.sum) {
            best_.sum = sum_;
            best_.weighted = weighted_;
            found_ = true;
        }
    }

    Vote* votes_;
    int count_;
    int64_t width_;
    int64_t last_ = 0;
    int low_ = 0;
    int high_ = 0;
    int64_t sum_ = 0;
    int64_t weighted_ = 0;
    Window best_;
    bool found_ = false;
};

// The unmarked pairs' votes: values from `value`, weights from their distances.
template <typename ValueOf>
Vote* collectVotes(const g3_match_detail* list, int count, const g3_option* option, ValueOf value) {
    // count must be the number of unmarked pairs, or the writes below overrun the block. The
    // caller frees the result with KSFree.
    Vote* votes = static_cast<Vote*>(KSCAlloc(static_cast<size_t>(count), sizeof(Vote)));
    if (votes == nullptr) {
        return nullptr;
    }
    int n = 0;
    for (int i = 0; i < list->pair_count; ++i) {
        if (!marked(list, i)) {
            votes[n++] = {value(i), pairWeight(list->distances[i], option)};
        }
    }
    return votes;
}

void storeOffset(g3_match_detail* list, int field, int offset) {
    if (field == G3_FIELD_X) {
        list->offset_x = static_cast<int16_t>(offset);
    } else if (field == G3_FIELD_Y) {
        list->offset_y = static_cast<int16_t>(offset);
    }
}

}  // namespace

// Angles 0..359 sit at bin angle + half; the ends are extended around the circle.
void fill_rotation_bins(const g3_match_detail* list, int half, const g3_option* option,
                        int64_t* bins) {
    // Adds to bins, so the caller must clear them first and provide at least 360 + 2 * half.
    for (int i = 0; i < list->pair_count; ++i) {
        const int d = angle_abs_diff(list->probe_points[i]->angle, list->ref_points[i]->angle);
        if (!marked(list, i) && d >= 0 && d < 360) {
            bins[d + half] += pairWeight(list->distances[i], option);
        }
    }
    // With half 5, bin 0 repeats angle 355 as -5 and bin 365 repeats angle 0 as 360, so a window
    // can cross the 0/359 seam.
    for (int k = 0; k < half; ++k) {
        bins[360 + half + k] = bins[half + k];
        bins[k] = bins[360 + k];
    }
}

int choose_rotation(const g3_match_detail* list, int window, const g3_option* option) {
    // The limit of 360 on window keeps count within kMaxRotationBins.
    if (list == nullptr || option == nullptr || window < 1 || window > 360) {
        return 0;
    }
    const int half = window / 2;
    const int count = window + 360;
    int64_t bins[kMaxRotationBins] = {};
    fill_rotation_bins(list, half, option, bins);
    int64_t sum = 0;
    int64_t weighted = 0;  // sum of angle x weight
    int64_t best_sum = 0;
    int64_t best_weighted = 0;
    for (int b = 0; b < count; ++b) {
        sum += bins[b];
        // Bins count as angles from -half up, not folded, so a mean across the seam comes out
        // right: equal votes at 358 and 2 with window 10 are summed as -2 and 2 and give 0, not
        // 180.
        weighted += (b - half) * bins[b];
        if (b >= window) {
            sum -= bins[b - window];
            weighted -= (b - window - half) * bins[b - window];
        }
        // Only full windows compete, and the first one wins a tie.
        if (b >= window - 1 && sum > best_sum) {
            best_sum = sum;
            best_weighted = weighted;
        }
    }
    if (best_sum == 0) {
        return 0;
    }
    const int rotation = static_cast<int>((best_weighted + best_sum / 2) / best_sum);
    if (rotation < 0) {
        return rotation + 360;
    }
    return rotation >= 360 ? rotation - 360 : rotation;
}

// Without a positive vote the offset is 0 and nothing is marked, as without pairs.
int filter_offset_fields(g3_match_detail* list, int field, int window, const g3_option* option) {
    const int count = unmarkedCount(list);
    if (count == 0) {
        storeOffset(list, field, 0);
        return G3_OK;
    }
    Vote* votes =
        collectVotes(list, count, option, [&](int i) { return fieldDiff(list, i, field); });
    if (votes == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    Window best;
    const bool found = WindowSearch(votes, count, window).run(&best);
    KSFree(votes);
    if (!found) {
        storeOffset(list, field, 0);
        return G3_OK;
    }
    // Rounds the mean index, then moves it back to real values: smallest -10, weighted 30 and sum
    // 4 give index 8 and offset -2.
    const int offset = static_cast<int>(best.smallest + (best.weighted + best.sum / 2) / best.sum);
    for (int i = 0; i < list->pair_count; ++i) {
        // The window reaches to both sides here: offset 3 and window 8 keep differences from -5 to
        // 11.
        if (!marked(list, i) &&
            std::abs(static_cast<int64_t>(fieldDiff(list, i, field)) - offset) > window) {
            mark(list, i);
        }
    }
    storeOffset(list, field, offset);
    return G3_OK;
}

// offsets and rotated are indexed by pair, marked ones included. The early returns of 0 mark
// nothing and leave live as it was.
int choose_best_offset(g3_match_detail* list, const int32_t* offsets, const int32_t* rotated,
                       int field, int* live, const g3_option* option) {
    const int count = unmarkedCount(list);
    if (count == 0) {
        return 0;
    }
    int64_t offset = 0;
    // Without window voting the offset stays 0, and the pairs are still tested against it below.
    if (option->window_voting != 0) {
        Vote* votes = collectVotes(list, count, option, [&](int i) { return offsets[i]; });
        if (votes == nullptr) {
            return 0;
        }
        Window best;
        const bool found = WindowSearch(votes, count, option->offset_window).run(&best);
        KSFree(votes);
        if (!found) {
            return 0;
        }
        // The mean index in 1/1024 steps, rounded to a whole one: weighted 5 and sum 2 give 2560,
        // then 3.
        const int64_t m = best.weighted * 1024 / best.sum;
        offset = best.smallest + (m < 1 ? (m + 511) >> 10 : (m + 512) >> 10);
    }
    int dropped = 0;
    for (int i = 0; i < list->pair_count; ++i) {
        const int64_t ref = fieldOf(list->ref_points[i], field);
        if (!marked(list, i) && std::abs(offset + ref - rotated[i]) > option->offset_window) {
            mark(list, i);
            ++dropped;
        }
    }
    // Only pairs marked by this call are taken off the caller's count.
    if (live != nullptr) {
        *live -= dropped;
    }
    return static_cast<int>(offset);
}
