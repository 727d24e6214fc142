/*
 * Checks the smaller helpers around matching: turning a prediction into a score, ordering enrolled
 * views, averaging sorted field differences and allocating a pointer table in one block. The tests
 * stand apart from each other and share no state. Most expectations are worked out by hand and pin
 * down truncation, ties and empty or extreme input.
 */
#include <gtest/gtest.h>

#include <vector>

#include "algorithm/match/g3_match_geometry.h"
#include "unit/algorithm/match_pairs_util.h"

namespace {

using namespace feature_util;

TEST(AlgoMatchHelpers, PredictProbabilityInterpolatesBetweenBreakpoints) {
    struct Case {
        int v, expected;
    };
    // The curve is odd in sign but has no zero: 0 already falls on the negative side with -34. The
    // last row is written as a subtraction because 2147483648 does not fit an int; it is also the
    // one value whose negation overflows.
    const Case cases[] = {
        {0, -34},
        {1, 34},
        {208, 63},
        {-208, -63},
        {104, 48},      // (104 x 63 + 104 x 34) / 208 = 48.5
        {20921, 1022},  // (993 x 1023 + 1 x 1010) / 994
        {20922, 1024},
        {-2000000000, -1024},
        {-2147483647 - 1, -1024},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(get_predict_probability(c.v), c.expected) << c.v;
    }
}

TEST(AlgoMatchHelpers, PredictedScoreLiesAboutTheThreshold) {
    g3_option o{};
    o.match_threshold = 660;
    o.predict_upper = 1200;
    // The prediction is scaled by 1/1024 of a span that depends on the first argument: 660, the
    // threshold itself, for 100, and 1200 - 660 = 540 for 700.
    EXPECT_EQ(normalize_predict_score(100, 30000, &o), 1320);  // 660 + 660
    EXPECT_EQ(normalize_predict_score(100, -30000, &o), 0);    // 660 - 660
    EXPECT_EQ(normalize_predict_score(700, 30000, &o), 1200);  // 660 + 540
    EXPECT_EQ(normalize_predict_score(700, 208, &o), 693);     // 660 + 63 x 540 / 1024 = 33.2
    // A prediction of 0 still counts as -34, and -34 x 660 / 1024 = -21.9. The fraction must
    // survive until the sum, 638.1; cutting it off earlier would give 639.
    EXPECT_EQ(normalize_predict_score(100, 0, &o), 638);       // 660 - 21.9
}

TEST(AlgoMatchHelpers, ViewsAreOrderedByTheirValidPointsMostFirst) {
    Enroll ef(g3_alloc_enroll_feature(4));
    const int valid[] = {2, 5, 3, 5};
    std::vector<g3_features*> original;
    for (int v : valid) {
        Set view = makeNumberedSet(6, 6 - v);
        // The raw pointer is noted before release() hands the view to ef, so that the views can be
        // told apart after sorting.
        original.push_back(view.get());
        ef->views[ef->view_count++] = view.release();
    }
    sort_enroll_features(ef.get());
    EXPECT_EQ(ef->views[0], original[1]);
    // Views 1 and 3 both have 5 valid points and must keep their original order.
    EXPECT_EQ(ef->views[1], original[3]);
    EXPECT_EQ(ef->views[2], original[2]);
    EXPECT_EQ(ef->views[3], original[0]);
}

TEST(AlgoMatchHelpers, SortedFieldDifferencesAndTheirAverage) {
    // The third pair carries the mark bit, yet its difference 0 is expected in each result: this
    // helper does not skip marked pairs.
    Pairs pairs({point(10, 10, 350), point(10, 10, 10), point(10, 10, 0)},
                {point(13, 0, 10), point(4, 12, 350), point(10, 10, 0)}, {1, 2, 3 | 0x8000});
    int16_t out[3] = {};
    move_field_to_sorted_array(pairs.detail(), out, G3_FIELD_X);
    EXPECT_EQ(std::vector<int16_t>(out, out + 3), (std::vector<int16_t>{-6, 0, 3}));
    move_field_to_sorted_array(pairs.detail(), out, G3_FIELD_Y);
    EXPECT_EQ(std::vector<int16_t>(out, out + 3), (std::vector<int16_t>{-10, 0, 2}));
    move_field_to_sorted_array(pairs.detail(), out, G3_FIELD_ANGLE);
    // Angle differences are plain subtractions here, 10 - 350 = -340, without folding across the
    // wrap.
    EXPECT_EQ(std::vector<int16_t>(out, out + 3), (std::vector<int16_t>{-340, 0, 340}));

    // The second argument of sort_insert is the number of values already held, so it grows by one
    // per call and the array needs room for one more.
    int16_t values[6] = {1, 4, 9};
    sort_insert(values, 3, 4);
    sort_insert(values, 4, -2);
    sort_insert(values, 5, 12);
    EXPECT_EQ(std::vector<int16_t>(values, values + 6), (std::vector<int16_t>{-2, 1, 4, 4, 9, 12}));

    const int16_t runs[] = {1, 2, 3, 10, 11, 12, 20};
    EXPECT_EQ(choose_average(runs, 7, 2), 2);  // two runs of three: the first wins
    EXPECT_EQ(choose_average(runs, 7, 9), 4);  // 1 .. 10 before 2 .. 11: 16 / 4
    // 10, 11 and 12 lie within 2 of each other and 20 does not: 33 / 3 = 11.
    EXPECT_EQ(choose_average(runs + 3, 4, 2), 11);
    EXPECT_EQ(choose_average(runs, 0, 2), 0);
    const int16_t negative[] = {-7, -6, 5};
    EXPECT_EQ(choose_average(negative, 3, 1), -6);  // -13 / 2 truncates toward zero
}

TEST(AlgoMatchHelpers, PointerBlockRowsFollowTheirTable) {
    void*** block = alloc_2d_ptr(3, 4);
    ASSERT_NE(block, nullptr);
    for (int r = 0; r < 4; ++r) {
        // The cells start right behind the table of four row pointers, each row three pointers
        // long, so one free releases everything.
        EXPECT_EQ(reinterpret_cast<char*>(block[r]),
                  reinterpret_cast<char*>(block + 4) + r * 3 * sizeof(void*));
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(block[r][c], nullptr);
        }
    }
    // Writes the last cell, which ends the block, to show that the allocation reaches that far.
    block[3][2] = block;
    free_2d_ptr(block);
    // A negative width is refused with null.
    EXPECT_EQ(alloc_2d_ptr(-1, 4), nullptr);
}

}  // namespace
