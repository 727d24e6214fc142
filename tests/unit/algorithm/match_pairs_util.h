/*
 * Builds a g3_match_detail for tests from two lists of points and one of distances. The detail
 * points into the two sets, so all three live in one object, and tests change the detail in place
 * through the pointer they are given.
 */
#ifndef TESTS_UNIT_ALGORITHM_MATCH_PAIRS_UTIL_H
#define TESTS_UNIT_ALGORITHM_MATCH_PAIRS_UTIL_H

#include <vector>

#include "algorithm/features/g3_features.h"
#include "unit/algorithm/feature_set_util.h"

namespace feature_util {

// A match detail over two owned sets: pair i joins probe point i to reference
// point i with distances[i].
class Pairs {
  public:
    // The distances set the number of pairs. Both point lists must be at least that long; extra
    // points stay unpaired.
    Pairs(const std::vector<g3_feature_point>& ref, const std::vector<g3_feature_point>& probe,
          const std::vector<int>& distances)
        : ref_(makeSet(ref)), probe_(makeSet(probe)) {
        const int n = static_cast<int>(distances.size());
        g3_alloc_match_detail(&detail_, n);
        for (int i = 0; i < n; ++i) {
            detail_.ref_points[i] = &ref_->points[i];
            detail_.probe_points[i] = &probe_->points[i];
            detail_.distances[i] = distances[i];
        }
        detail_.pair_count = n;
    }
    // Runs before the sets are destroyed, so the detail goes first and its pointers do not outlive
    // the points.
    ~Pairs() { g3_free_match_detail(&detail_); }
    // A copy would share the detail's arrays and free them twice.
    Pairs(const Pairs&) = delete;
    Pairs& operator=(const Pairs&) = delete;

    g3_match_detail* detail() { return &detail_; }
    g3_features* ref() { return ref_.get(); }
    g3_features* probe() { return probe_.get(); }
    bool marked(int i) const { return (detail_.distances[i] & 0x8000) != 0; }

  private:
    Set ref_;
    Set probe_;
    g3_match_detail detail_{};
};

}  // namespace feature_util

#endif
