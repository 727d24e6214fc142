#ifndef ALGORITHM_MATCH_G3_SAVED_PLACES_H
#define ALGORITHM_MATCH_G3_SAVED_PLACES_H

#include <cstdint>

#include "algorithm/features/g3_features.h"
#include "algorithm/platform/KernelSysLib.h"

// The positions and angles of a set's points, so that a trial alignment can be
// undone.
class g3_saved_places {
  public:
    explicit g3_saved_places(const g3_features* set) {
        const int n = set->point_count > 0 ? set->point_count : 1;
        saved_ = static_cast<Place*>(KSCAlloc(static_cast<size_t>(n), sizeof(Place)));
        for (int i = 0; saved_ != nullptr && i < set->point_count; ++i) {
            saved_[i] = {set->points[i].x, set->points[i].y, set->points[i].angle};
        }
    }
    ~g3_saved_places() { KSFree(saved_); }
    g3_saved_places(const g3_saved_places&) = delete;
    g3_saved_places& operator=(const g3_saved_places&) = delete;

    bool held() const { return saved_ != nullptr; }

    // The set must still hold the points it held when saved.
    void restore(g3_features* set) const {
        for (int i = 0; saved_ != nullptr && i < set->point_count; ++i) {
            set->points[i].x = saved_[i].x;
            set->points[i].y = saved_[i].y;
            set->points[i].angle = saved_[i].angle;
        }
    }

  private:
    struct Place {
        int32_t x;
        int32_t y;
        int16_t angle;
    };
    Place* saved_ = nullptr;
};

#endif
