/*
 * Adds pairs to w->main by comparing positions, so the probe must already be aligned with the
 * reference. g3_pair_by_position chooses between two passes over the reference points.
 * Reextraction rewrites weak probe points from the image, while Neighbourhood leaves the points
 * alone, feeds the predictor's maps and collects a penalty. Both use w->probe_main to give a probe
 * point no second main pair, and both judge a distance by w->wide_limit.
 */
#include <cstdint>
#include <cstring>

#include "algorithm/match/g3_match_geometry.h"
#include "algorithm/match/g3_match_parts.h"
#include "algorithm/platform/KernelSysLib.h"

// After alignment, pairs are found by position: reference points near a probe
// point whose descriptor agrees well enough, or, with the probe's image at hand,
// whose descriptor computed again at the reference point's place agrees.

namespace {

constexpr int kMatchedNear = 10;     // a reference point this close to a pair is covered
constexpr int kSearchSquared = 36;   // nearest-point search radius
constexpr int kPairSquared = 9;      // a pair by position lies this close
// Equal to the 6 pixel search radius, whose square is 36: a reference point further outside the
// box has no probe point in reach. The pair margin of 3 matches kPairSquared in the same way.
constexpr int kBoxSearchMargin = 6;  // around the probe's points
constexpr int kBoxPairMargin = 3;
// This or kLearnedFull is noted as the distance when the nearest probe point has the other
// polarity and no descriptors are compared.
constexpr int kHandMadeFull = 486;
constexpr int kLearnedFull = 128;
constexpr int kFinishedTemplateCount = -5;

struct Box {
    int min_x = 0;
    int min_y = 0;
    int max_x = 0;
    int max_y = 0;

    // Inclusive on all sides: x from 10 to 50 with margin 6 accepts 4..56.
    bool holds(const g3_feature_point* p, int margin) const {
        return p->x >= min_x - margin && p->x <= max_x + margin && p->y >= min_y - margin &&
               p->y <= max_y + margin;
    }
};

int weighed(const g3_match_work* w, const g3_feature_point* probe, int d) {
    return w->uniqueness ? adjust_dist_by_uniqueness(d, probe->uniqueness, w->option) : d;
}

bool hasMainPair(const g3_match_work* w, const g3_feature_point* probe) {
    return w->probe_main[g3_probe_index(w, probe)] != G3_NO_PAIR;
}

// The index is recorded only when the append succeeded; the new pair is then the last one.
void appendMainPair(g3_match_work* w, g3_feature_point* ref, g3_feature_point* probe, int d) {
    if (g3_append_pair(w, &w->main, ref, probe, d)) {
        w->probe_main[g3_probe_index(w, probe)] = w->main.pair_count - 1;
    }
}

// A linear search, since the work record is indexed by probe point and not by reference point.
int mainPairOfRef(const g3_match_work* w, const g3_feature_point* ref) {
    for (int i = 0; i < w->main.pair_count; ++i) {
        if (w->main.ref_points[i] == ref) {
            return i;
        }
    }
    return G3_NO_PAIR;
}

// The counter is read as a signed byte, so a stored 251 counts as -5.
int8_t counter(const g3_feature_point* p) {
    return static_cast<int8_t>(p->match_count);
}

// A descriptor taken at a probe position with a given angle; false when the
// context cannot describe there.
bool describeAt(const g3_match_work* w, g3_feature_point* scratch, int x, int y, int angle,
                int descriptor_bytes) {
    // Old descriptor bytes are cleared first. The point's descriptor and angle are overwritten
    // even when the description then fails, so pass a point that may be changed.
    std::memset(scratch->descriptor, 0, static_cast<size_t>(descriptor_bytes));
    scratch->angle = static_cast<int16_t>(angle);
    return g3_describe_point(scratch, w->context, x * 65536, y * 65536, w->option) != 0;
}

int descriptorBytes(const g3_match_work* w) {
    if (w->option->ml_descriptor == 1) {
        return 16;
    }
    // 162 bits per descriptor type, rounded up to bytes and capped at 64: type 1 gives 21, type 3
    // gives 61, and type 4 would give 81 and is cut to 64.
    const int bytes = (w->probe->descriptor_type * 162 + 7) >> 3;
    return bytes < 64 ? bytes : 64;
}

class Reextraction {
  public:
    Reextraction(g3_match_work* w, bool described) : w_(w), described_(described) {
        // The patch radius times the square root of 2 in Q16, rounded to nearest, so a square
        // patch fits at any turn. A radius of 10 gives 14.
        const int r = w->option->patch_radius;
        margin_ =
            static_cast<int>((static_cast<int64_t>(r) * 92682 + 0x7FFF + (r > 0 ? 1 : 0)) >> 16);
        bytes_ = descriptorBytes(w);
    }

    // Reference points with the highest counters go first.
    void run() {
        const int count = w_->ref->point_count;
        uint8_t* visited = static_cast<uint8_t*>(KSCAlloc(static_cast<size_t>(count), 1));
        // Without memory for the marks the pass adds nothing and the pairs found so far stand.
        if (visited == nullptr) {
            return;
        }
        // Levels run from the highest counter down to 0, and visited keeps a point from being
        // taken again at a lower level. Points with a negative counter are not reached, and with
        // no live point topCounter is -1 and the loop does not start.
        for (int level = topCounter(); level >= 0 && !done_; --level) {
            for (int i = 0; i < count && !done_; ++i) {
                g3_feature_point* ref = &w_->ref->points[i];
                if (ref->angle < 0 || visited[i] != 0 || counter(ref) < level) {
                    continue;
                }
                visited[i] = 1;
                visit(ref);
                // As many pairs as probe points means that no probe point is left to pair.
                done_ = done_ || w_->main.pair_count >= w_->probe->point_count;
            }
        }
        KSFree(visited);
    }

  private:
    int topCounter() const {
        int top = -1;
        for (int i = 0; i < w_->ref->point_count; ++i) {
            const g3_feature_point* p = &w_->ref->points[i];
            if (p->angle >= 0 && counter(p) > top) {
                top = counter(p);
            }
        }
        return top;
    }

    void visit(g3_feature_point* ref) {
        // A reference point close to an existing pair is covered already and would only count the
        // same spot twice.
        if (find_near_matched_feat(ref, &w_->main, kMatchedNear) != -1) {
            return;
        }
        int squared = 0;
        g3_feature_point* near = feat_is_near_new(w_->probe, ref, kSearchSquared, &squared);
        if (near != nullptr && hasMainPair(w_, near)) {
            return;
        }
        // A free neighbour within 3 pixels is tried with its own descriptor first. If it
        // disagrees, or lies between 3 and 6 pixels away, the image is consulted instead.
        if (near != nullptr && squared <= kPairSquared) {
            const int d = g3_pair_distance(w_, ref, near);
            if (d <= w_->wide_limit) {
                appendMainPair(w_, ref, near, d);
                return;
            }
        }
        describeFreePoint(ref);
    }

    // A weak unpaired probe point is given the descriptor of the probe image at
    // the reference point's place and, when that agrees, the reference point's
    // position.
    void describeFreePoint(g3_feature_point* ref) {
        const g3_match_detail& list = w_->main;
        int x = 0;
        int y = 0;
        // The image was not turned with the points, so the reference position is mapped back into
        // the probe's original frame.
        ep_to_vp(ref->x, ref->y, &x, &y, list.offset_x, list.offset_y, list.rotation,
                 w_->probe->width, w_->probe->height);
        // Closer to the border than the margin, the turned patch would reach outside the image.
        if (x < margin_ || y < margin_ || x >= w_->probe->width - margin_ ||
            y >= w_->probe->height - margin_) {
            return;
        }
        // The chosen point is held until it gets a pair, so failed attempts at other places reuse
        // it. When no candidate is left the whole pass ends.
        if (free_ == nullptr) {
            free_ = select_low_qty(w_->probe, &list, w_->used_map);
            if (free_ == nullptr) {
                done_ = true;
                return;
            }
        }
        // The reference angle plus the rotation is the expected angle in the unturned image: 350
        // with rotation 20 gives 10.
        if (!described_ ||
            !describeAt(w_, free_, x, y, add_rotation(ref->angle, list.rotation), bytes_)) {
            return;
        }
        const int d = g3_pair_distance(w_, ref, free_);
        if (d <= w_->wide_limit) {
            // The point takes the reference position because the probe set is in the aligned
            // frame, not in that of the image.
            free_->x = ref->x;
            free_->y = ref->y;
            free_->response = ref->response;
            appendMainPair(w_, ref, free_, d);
            free_ = nullptr;
        }
    }

    g3_match_work* w_;
    bool described_;
    int margin_ = 0;
    int bytes_ = 0;
    bool done_ = false;
    g3_feature_point* free_ = nullptr;
};

class Neighbourhood {
  public:
    Neighbourhood(g3_match_work* w, bool described) : w_(w), described_(described) {
        // The box is taken once from the aligned probe; this pass does not move points, so it
        // stays valid.
        find_feat_near_bound(w->probe, &box_.min_x, &box_.min_y, &box_.max_x, &box_.max_y);
        full_ = w->option->ml_descriptor == 1 ? kLearnedFull : kHandMadeFull;
        p1_ = g3_p1_active(w);
        bytes_ = descriptorBytes(w);
    }

    void run() {
        for (int i = 0; i < w_->ref->point_count; ++i) {
            g3_feature_point* ref = &w_->ref->points[i];
            if (ref->angle >= 0) {
                visit(ref);
            }
        }
    }

  private:
    void note(const g3_feature_point* probe, int d) {
        if (p1_) {
            g3_p1_update(w_, probe, d);
        }
    }

    void visit(g3_feature_point* ref) {
        const int pair = mainPairOfRef(w_, ref);
        // An existing pair is just noted with its stored distance, without another weighing.
        if (pair != G3_NO_PAIR) {
            note(w_->main.probe_points[pair], w_->main.distances[pair]);
            return;
        }
        if (!box_.holds(ref, kBoxSearchMargin)) {
            return;
        }
        int squared = 0;
        g3_feature_point* probe = feat_is_near_any(w_->probe, ref, kSearchSquared, &squared);
        if (probe == nullptr) {
            return;
        }
        const int first =
            probe->polarity == ref->polarity ? g3_pair_distance(w_, ref, probe) : full_;
        // Noted before the 3 pixel test, so a neighbour 3 to 6 pixels away still reaches the
        // predictor's maps.
        note(probe, weighed(w_, probe, first));
        if (squared > kPairSquared) {
            return;
        }
        // The nearest point was of the other polarity, but one of the same polarity may still lie
        // within 3 pixels, so the search is repeated for that.
        if (probe->polarity != ref->polarity) {
            if (!box_.holds(ref, kBoxPairMargin)) {
                return;
            }
            probe = feat_is_near_new(w_->probe, ref, kPairSquared, nullptr);
            if (probe == nullptr) {
                return;
            }
        }
        int d = 0;
        if (!distanceOf(ref, probe, &d)) {
            return;
        }
        d = weighed(w_, probe, d);
        if (d < w_->wide_limit) {
            // The probe point already serves another reference point: the distance is noted, but
            // there is no second pair and no penalty.
            if (hasMainPair(w_, probe)) {
                note(probe, d);
                return;
            }
            appendMainPair(w_, ref, probe, d);
        }
        note(probe, d);
        penalise(ref, d);
    }

    // Points that turn otherwise are compared by a descriptor taken again at the
    // probe point's own place with the reference's turn, when the image is at hand.
    bool distanceOf(const g3_feature_point* ref, const g3_feature_point* probe, int* d) {
        const g3_match_detail& list = w_->main;
        // Both angles are in the aligned frame here, so they can be compared directly.
        if (angle_diff(ref->angle, probe->angle) <= w_->option->rotation_window) {
            *d = g3_pair_distance(w_, ref, probe);
            return true;
        }
        if (!described_ || w_->option->keep_image == 0 || w_->before == nullptr) {
            return false;
        }
        const int j = g3_probe_index(w_, probe);
        // A copy is described, so the probe point keeps its aligned angle. before holds three
        // values per point, the first two being its position before alignment, which is where the
        // image must be read.
        g3_feature_point scratch = *probe;
        if (!describeAt(w_, &scratch, w_->before[3 * j], w_->before[3 * j + 1],
                        add_rotation(ref->angle, list.rotation), bytes_)) {
            return false;
        }
        *d = g3_pair_distance(w_, ref, &scratch);
        return true;
    }

    // A close neighbour of the same kind that looks nothing alike speaks against
    // the match.
    void penalise(const g3_feature_point* ref, int d) {
        const g3_option* o = w_->option;
        // The penalty applies in predictor mode 1 without maps; with maps the distances go there
        // instead.
        if (o->predictor_mode != 1 || w_->p1 != nullptr) {
            return;
        }
        const bool finished = counter(ref) == kFinishedTemplateCount;
        if (o->ml_descriptor == 1) {
            if (d > 64) {
                // A learned distance of 80 costs 10, or 5 when the counter is -5; 64 or less costs
                // nothing. For the other descriptors 300 costs 150 or 75, and 256 or less nothing.
                w_->penalty -= finished ? d / 16 : d / 8;
            }
        } else if (d > 256) {
            w_->penalty -= finished ? d / 4 : d / 2;
        }
    }

    g3_match_work* w_;
    bool described_;
    Box box_;
    int full_ = kHandMadeFull;
    bool p1_ = false;
    int bytes_ = 0;
};

}  // namespace

void g3_pair_by_position(g3_match_work* w) {
    const g3_option* o = w->option;
    // With too few pairs the alignment is no basis for pairing by position, so the pairs are left
    // as they are.
    if (w->main.pair_count < o->min_match_points) {
        return;
    }
    const bool imaged = w->context != nullptr && w->probe->image != nullptr;
    // The context is prepared once, before either pass; if that fails the passes still run but
    // take no new descriptors.
    const bool described = imaged && g3_prepare_extract_info(w->context, w->probe, o) != 0;
    if (imaged && o->keep_image == 1) {
        Reextraction(w, described).run();
        w->penalty = 0;
    } else {
        Neighbourhood(w, described).run();
    }
}

// The maps are filled by the points' positions before alignment, so both records are needed.
// g3_p1_update uses them unchecked and must be called only when this holds.
bool g3_p1_active(const g3_match_work* w) {
    return w->p1 != nullptr && w->before != nullptr;
}

void g3_p1_update(g3_match_work* w, const g3_feature_point* probe, int distance) {
    output_p1_map(w->p1->distances, w->p1->responses, w->probe->width, w->probe->height,
                  w->probe->points, probe, w->before, distance);
}
