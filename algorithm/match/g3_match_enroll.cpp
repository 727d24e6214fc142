/*
 * Scores one probe against the views of an enrolled template. _g3_match_enroll builds a
 * TemplateMatch whose run() first matches a clone of the probe with each view and then adds up the
 * views that counted. The used marks persist from view to view, and what a view reports as reused
 * is subtracted from the sums. An optional predictor can shift a view's score before it is added.
 * Records handed to the caller's list change owner; the destructor frees what is left on every way
 * out.
 */
#include <cstdint>
#include <cstring>

#include "algorithm/image/g3_sys.h"
#include "algorithm/match/g3_enroll.h"
#include "algorithm/match/g3_match.h"
#include "algorithm/match/g3_match_geometry.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/platform/plat_log_linux.h"

namespace {

constexpr const char* kTag = "G3MATCH";
// The largest 16-bit value, with which each cell of a new grid map starts.
constexpr uint16_t kNoDistance = 0xFFFF;

// Breakpoints of the predictor's confidence, 0..1000, by the magnitude of its
// output: above bound[i - 1] and at most bound[i] the confidence runs from base
// over span by (v - start) x span / width.
struct Segment {
    // For v = 150 the row with bound 215 applies: 200 + (150 - 103) x 200 / 113 = 283.
    int bound;
    int start;
    int base;
    int span;
    int width;
};
constexpr Segment kConfidence[] = {
    {102, 0, 0, 200, 103},      {215, 103, 200, 200, 113}, {353, 216, 400, 200, 138},
    {561, 354, 600, 200, 208},  {752, 562, 800, 100, 191}, {1175, 753, 900, 80, 423},
    {1767, 1176, 980, 18, 592},
};

int confidence(int v) {
    for (const Segment& s : kConfidence) {
        if (v <= s.bound) {
            return s.base + (v - s.start) * s.span / s.width;
        }
    }
    // Magnitudes above the last bound, 1767, count as full confidence.
    return 1000;
}

// Mode 4 lets the predictor only raise a score and mode 5 only lower it; the suppressed direction
// becomes 0, which leaves the score unchanged. Other modes pass the output through.
int predictorOutput(int r, int mode) {
    if (mode == 4) {
        return r > 0 ? r : 0;
    }
    if (mode == 5) {
        return r > 0 ? 0 : r;
    }
    return r;
}

// One cell per 4 pixels after 16 are taken off the side: 96 gives 20, and any side below 20 gives
// 0.
int gridSide(int side) {
    const int cells = (side - 16) / 4;
    return cells > 0 ? cells : 0;
}

uint16_t** newDistanceMap(int width, int height) {
    uint16_t** map = G3CAllocUShortImage(width, height);
    if (map != nullptr) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                map[y][x] = kNoDistance;
            }
        }
    }
    return map;
}

// One view's share of a template match.
struct ViewMatch {
    g3_features* copy = nullptr;  // the probe aligned onto the view; shares its image
    g3_match_detail* detail = nullptr;
    uint16_t** distances = nullptr;
    int score = 0;
};

void releaseCopy(g3_features* copy) {
    if (copy != nullptr) {
        // The image belongs to the caller's probe, so it is detached before the copy is freed.
        copy->image = nullptr;
        g3_free_features(copy);
    }
}

void releaseView(ViewMatch& v) {
    releaseCopy(v.copy);
    if (v.detail != nullptr) {
        g3_free_match_detail(v.detail);
        KSFree(v.detail);
    }
    G3FreeImage(v.distances);
    // Resetting the record lets the destructor release the same view again without a double free.
    v = ViewMatch{};
}

// A list may be handed in again; what an earlier match left in it goes.
void clearSlot(g3_match_detail_list* list, int j) {
    g3_free_features(list->sets[j]);
    if (list->details[j] != nullptr) {
        g3_free_match_detail(list->details[j]);
        KSFree(list->details[j]);
    }
    list->details[j] = nullptr;
    list->sets[j] = nullptr;
}

class TemplateMatch {
  public:
    // The option is copied, while the template and the probe are borrowed and must outlive this
    // object. Both grid sides come from the probe, so one response map fits every view.
    TemplateMatch(g3_enroll_feature* enrolled, g3_features* probe, const g3_option* option,
                  int quick, int view_index)
        : enrolled_(enrolled),
          probe_(probe),
          option_(*option),
          quick_(quick),
          view_index_(view_index),
          map_width_(gridSide(probe->width)),
          map_height_(gridSide(probe->height)) {}

    ~TemplateMatch() {
        // views_ is still null when run() stopped before allocating it.
        for (int j = 0; views_ != nullptr && j < enrolled_->view_count; ++j) {
            releaseView(views_[j]);
        }
        KSFree(views_);
        KSFree(marks_);
        g3_free_extract_info(context_);
        G3FreeImage(responses_);
    }
    TemplateMatch(const TemplateMatch&) = delete;
    TemplateMatch& operator=(const TemplateMatch&) = delete;

    int run(g3_match_detail_list* list_out, int* score_out) {
        const int n = probe_->point_count;
        // One block holds three strips of a byte per probe point: used, backup and coverage. The
        // caller has already ruled out a point count of 0 or less.
        marks_ = static_cast<uint8_t*>(KSCAlloc(3 * static_cast<size_t>(n), 1));
        if (marks_ == nullptr) {
            return G3_ERR_NO_MEMORY;
        }
        // The extraction context is made once and shared by the views; a probe without an image
        // goes on with a null context.
        if (probe_->image != nullptr && (context_ = g3_create_extract_info(probe_)) == nullptr) {
            return G3_ERR_NO_MEMORY;
        }
        if (option_.predictor_mode > 2 || option_.predictor_state != nullptr) {
            responses_ = newDistanceMap(map_width_, map_height_);
            if (responses_ == nullptr) {
                return G3_ERR_NO_MEMORY;
            }
        }
        views_ = static_cast<ViewMatch*>(
            KSCAlloc(static_cast<size_t>(enrolled_->view_count), sizeof(ViewMatch)));
        if (views_ == nullptr) {
            return G3_OK;
        }
        for (int j = 0; j < enrolled_->view_count; ++j) {
            const int result = matchView(j);
            // An error in one view ends the whole match before sum(), so the list is not touched
            // and the score stays 0. Records of the views done so far are left to the destructor.
            if (result != G3_OK) {
                ALGO_LOG(ALGO_LOG_ERROR, kTag, "G300F1==>%d", result);
                return result;
            }
        }
        sum(list_out);
        *score_out = total_;
        return G3_OK;
    }

  private:
    uint8_t* used() { return marks_; }
    uint8_t* backup() { return marks_ + probe_->point_count; }
    uint8_t* coverage() { return marks_ + 2 * probe_->point_count; }

    // Bundles borrowed pointers: the distances belong to this view, the responses are shared by
    // the views, and the other two maps are the probe's own.
    g3_p1_map predictorMaps(const ViewMatch& v) const {
        return {v.distances, responses_, probe_->partial_map, probe_->uniqueness_map};
    }

    // A view whose working records cannot be had is passed over.
    int matchView(int j) {
        ViewMatch& v = views_[j];
        v.copy = g3_clone_features(probe_);
        v.detail = static_cast<g3_match_detail*>(KSCAlloc(1, sizeof(g3_match_detail)));
        if (responses_ != nullptr) {
            v.distances = newDistanceMap(map_width_, map_height_);
        }
        // A released view has a null detail, by which sum() recognises and skips it.
        if (v.copy == nullptr || v.detail == nullptr ||
            (responses_ != nullptr && v.distances == nullptr) || enrolled_->views[j] == nullptr) {
            releaseView(v);
            return G3_OK;
        }
        v.copy->image = probe_->image;
        const size_t n = static_cast<size_t>(probe_->point_count);
        // The match may mark probe points as used, so the marks are saved first. If the view does
        // not count they are put back, and its points stay free for later views.
        std::memcpy(backup(), used(), n);
        g3_p1_map maps = predictorMaps(v);
        const int result =
            _g3_match(enrolled_->views[j], v.copy, &option_, v.detail, quick_, used(), context_,
                      responses_ != nullptr ? &maps : nullptr, &v.score);
        if (result != G3_OK) {
            return result;
        }
        ALGO_LOG(ALGO_LOG_TRACE, kTag, "G30001==>%d %d", v.score, probe_->quality);
        // A view counts when it has enough pairs and enough score; a view_min_score of 0 switches
        // the score test off.
        const bool counts = v.detail->pair_count >= option_.min_match_points &&
                            (option_.view_min_score == 0 || v.score >= option_.view_min_score);
        v.detail->score = static_cast<uint32_t>(v.score);
        if (!counts) {
            std::memcpy(used(), backup(), n);
            releaseView(v);
        }
        return G3_OK;
    }

    // The predictor moves a view's score within its range by its confidence.
    int adjusted(const ViewMatch& v, int* g) {
        *g = 0;
        const int f = v.score;
        // The raw score stands in modes up to 2, when it already reaches predict_upper, when a
        // view index was given, or when the predictor or its map is absent.
        if (option_.predictor_mode <= 2 || f >= option_.predict_upper || view_index_ >= 0 ||
            option_.match_predictor == nullptr || v.distances == nullptr) {
            return f;
        }
        g3_p1_map maps = predictorMaps(v);
        // The predictor takes the maps by position, so this order is part of its interface.
        void* const record[4] = {maps.distances, maps.responses, maps.partial_map,
                                 maps.uniqueness_map};
        const int r =
            option_.match_predictor(record, map_width_, map_height_, option_.predictor_table);
        // Tells the owner of the state byte that the predictor has run.
        if (option_.predictor_state != nullptr) {
            *static_cast<uint8_t*>(option_.predictor_state) = 1;
        }
        *g = predictorOutput(r, option_.predictor_mode);
        const int64_t e = confidence(*g < 0 ? -*g : *g);
        const int64_t sign = *g < 0 ? -1 : 1;
        // The shift is the confidence in thousandths of the range from view_min_score to
        // predict_upper. With limits 100 and 300, score 150 and confidence 283, it is (283 x 200 +
        // 500) / 1000 = 57, giving 207.
        return static_cast<int>(
            f + (sign * e * (option_.predict_upper - option_.view_min_score) + 500) / 1000);
    }

    void sum(g3_match_detail_list* list_out) {
        int64_t raw = 0;
        int64_t pairs = 0;
        for (int j = 0; j < enrolled_->view_count; ++j) {
            ViewMatch& v = views_[j];
            const bool slot = list_out != nullptr && j < list_out->view_count;
            // The slot is cleared even when this view did not count, so no result of an earlier
            // match remains in it.
            if (slot) {
                clearSlot(list_out, j);
            }
            if (v.detail == nullptr) {
                continue;
            }
            int g = 0;
            const int h = adjusted(v, &g);
            v.detail->adjusted_score = static_cast<uint32_t>(h);
            ALGO_LOG(ALGO_LOG_TRACE, kTag, "G30002==>%d %d %d", v.score, h, g);
            // Must come before the aligned copy is handed over or released. The marks of all
            // counting views gather in one coverage strip.
            mark_nearby_feature(enrolled_->views[j], v.copy, coverage());
            // What the view reports as reused is taken off: views of 120 and of 90 with 30 reused
            // add up to 180.
            total_ += h - v.detail->reused_score;
            raw += v.score - v.detail->reused_score;
            pairs += v.detail->pair_count - v.detail->reused_pairs;
            if (slot) {
                // The list becomes owner of the copy and the detail. The image is detached because
                // it is still the probe's, and the nulled pointers make releaseView free just the
                // distance map.
                v.copy->image = nullptr;
                list_out->details[j] = v.detail;
                list_out->sets[j] = v.copy;
                list_out->pair_total = static_cast<int32_t>(pairs);
                v.detail = nullptr;
                v.copy = nullptr;
            }
            releaseView(v);
        }
        total_ = total_ < 0 ? 0 : total_;
        if (total_ > 0 && list_out != nullptr) {
            // The covered area as a percentage of the probe's whole area, for example 150 of 600
            // gives 25. It is written only for a positive total, and an area of 0 gives 0 instead
            // of a division by zero.
            const int area = g3_feature_area(probe_, nullptr);
            list_out->overlap_percent =
                area == 0 ? 0 : g3_feature_area(probe_, coverage()) * 100 / area;
        }
        ALGO_LOG(ALGO_LOG_TRACE, kTag, "G300FF==>%d %d", static_cast<int>(raw),
                 static_cast<int>(total_));
    }

    g3_enroll_feature* enrolled_;
    g3_features* probe_;
    const g3_option option_;
    const int quick_;
    const int view_index_;
    const int map_width_;
    const int map_height_;
    uint8_t* marks_ = nullptr;
    g3_extract_info* context_ = nullptr;
    uint16_t** responses_ = nullptr;
    ViewMatch* views_ = nullptr;
    int64_t total_ = 0;
};

}  // namespace

// The output score is set to 0 before any work, so an error or an empty probe leaves 0 there. A
// null list is accepted. The temporary TemplateMatch is destroyed at the end of its statement,
// after the list has taken its records.
int _g3_match_enroll(g3_enroll_feature* enrolled, g3_features* probe,
                     g3_match_detail_list* list_out, const g3_option* option, int quick,
                     int view_index, int* score_out) {
    if (enrolled == nullptr || probe == nullptr || option == nullptr || score_out == nullptr) {
        return G3_ERR_NULL;
    }
    *score_out = 0;
    if (probe->point_count <= 0) {
        return G3_OK;
    }
    int score = 0;
    const int result =
        TemplateMatch(enrolled, probe, option, quick, view_index).run(list_out, &score);
    *score_out = score;
    return result;
}

// View index -1 leaves the predictor free to run.
int g3_match_enroll(g3_enroll_feature* enrolled, g3_features* probe, g3_match_detail_list* list_out,
                    const g3_option* option, int* score_out) {
    return _g3_match_enroll(enrolled, probe, list_out, option, 0, -1, score_out);
}

int g3_match_enroll_quick(g3_enroll_feature* enrolled, g3_features* probe,
                          g3_match_detail_list* list_out, const g3_option* option, int* score_out) {
    return _g3_match_enroll(enrolled, probe, list_out, option, 1, -1, score_out);
}

int g3_match_enroll_perfect(g3_enroll_feature* enrolled, g3_features* probe,
                            g3_match_detail_list* list_out, const g3_option* option, int view_index,
                            int* score_out) {
    return _g3_match_enroll(enrolled, probe, list_out, option, 0, view_index, score_out);
}
