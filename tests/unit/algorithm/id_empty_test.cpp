/*
 * Checks the scoring of blank images from the bare formulas up to whole pictures, together with
 * the pixel helpers for mirroring, cropping and box means. The two formulas are first fed chosen
 * statistics, so a wrong score there cannot come from the image handling. The entry points then
 * run on synthetic images, where statistics, formula and limits act together. A verdict comes from
 * comparing the score with two limits, and calls that fail report through the return code and the
 * verdict while the score keeps its earlier value.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "algorithm/id/id_detect.h"
#include "algorithm/id/id_image_type.h"
#include "algorithm/id/idsys.h"
#include "unit/algorithm/img_test_util.h"

namespace {

using namespace idsys;

// One row of statistics and the score it must give. The rows are filled by position, and mid2
// comes after mid3 and dev3 as it does in the call, so a field added in the middle would silently
// shift the numbers of each row. va616 picks the formula; in its rule 2 rows the expected scores
// fit h = (mid1 - dev1) / 2, for example (200 - 20) / 2 = 90 and 70 + (450 - 350) / 8 = 82.
struct ScoreCase {
    const char* name;
    bool va616;
    int range, mid1, dev1, mid3, dev3, mid2;
    int score;
};

// Scores worked out by hand from each rule's formula.
const ScoreCase kScores[] = {
    {"white, general rule 1", false, 0, 255, 0, 0, 0, 0, 103},
    {"white, 108x21 rule 1", true, 0, 255, 0, 0, 0, 0, 103},
    {"mid 236, general rule 1", false, 0, 236, 0, 0, 0, 0, 89},
    {"flat grey, general rule 3", false, 0, 128, 0, 0, 0, 0, 25},
    {"range 22, general rule 2", false, 22, 200, 10, 0, 0, 0, 84},
    {"range 100, general rule 2", false, 100, 200, 10, 0, 0, 0, 45},
    {"range 101 falls to rule 3", false, 101, 200, 10, 0, 0, 0, 39},
    {"dev1 5 leaves rule 1", false, 0, 240, 5, 0, 0, 0, 47},
    {"mid1 190 leaves rule 2", false, 50, 190, 10, 0, 0, 0, 37},
    {"108x21 rule 1 at its edges", true, 21, 236, 4, 0, 0, 0, 89},
    {"108x21 range 22 leaves rule 1", true, 22, 236, 4, 0, 0, 0, 70 + (5 * 116 - 350) / 8},
    {"108x21 rule 2", true, 30, 200, 20, 0, 0, 0, 82},
    {"108x21 rule 2, dev 39", true, 30, 180, 39, 0, 0, 0, 70},
    // h = 55: (5 h - 350) / 8 = -75 / 8 = -9 truncated toward zero, not -10.
    {"108x21 rule 2 below 70 truncates toward zero", true, 30, 150, 39, 0, 0, 0, 61},
    {"108x21 rule 3", true, 30, 140, 10, 0, 25, 0, 2},
    {"108x21 rule 4", true, 30, 140, 10, 150, 5, 0, 29},
    {"108x21 rule 5", true, 30, 140, 10, 200, 5, 230, 55},
    {"108x21 rule 6", true, 30, 140, 10, 200, 5, 100, 44},
};

TEST(IdEmpty, ScoreRules) {
    for (const ScoreCase& c : kScores) {
        // Both formulas share one signature, so a function pointer lets the same call serve either
        // kind of row. The leading 50, 50 is fixed; general rule 3 then gives mid1 * 50 / 255, for
        // example 128 * 50 / 255 = 25.
        const auto rule = c.va616 ? IDgetEmptyscore616 : IDgetEmptyscore;
        EXPECT_EQ(rule(50, 50, c.range, c.mid1, c.dev1, c.mid3, c.dev3, c.mid2), c.score) << c.name;
    }
}

TEST(IdEmpty, VerdictBoundaries) {
    const TestImage white(120, 25, 255);
    struct Case {
        int a, b, verdict;
    };
    // The white image scores 103. Reaching the first limit means empty, reaching just the second
    // means doubtful, and staying below both means not empty. Equality counts as reached: 103
    // against 103 is empty, while 103 against 104 is not.
    for (const Case c : {Case{103, 45, ID_TYPE_EMPTY}, Case{104, 103, ID_TYPE_DOUBTFUL},
                         Case{104, 104, ID_TYPE_NOT_EMPTY}}) {
        int score = 0;
        int verdict = -9;
        EXPECT_EQ(IDEmptyDetectionAPI(white.rows(), 120, 25, c.a, c.b, 0, &score, &verdict), 0);
        EXPECT_EQ(score, 103);
        EXPECT_EQ(verdict, c.verdict) << c.a << " " << c.b;
    }
}

TEST(IdEmpty, WhiteImageIsEmptyByEitherRule) {
    // The two sizes give the same score of 103, so white cannot show which formula was used; the
    // stripe test below tells them apart.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{108, 21}, {120, 25}}) {
        const TestImage white(w, h, 255);
        int score = 0;
        int verdict = 0;
        const IDImageTypeParam p{white.data(), w, h, 103, 45, 50, 50, nullptr};
        EXPECT_EQ(IDEmptyDetection(&score, &verdict, p), 0);
        EXPECT_EQ(score, 103) << w;
        EXPECT_EQ(verdict, ID_TYPE_EMPTY) << w;
    }
}

TEST(IdEmpty, DarkImageIsNotEmpty) {
    const TestImage dark(120, 25, 30);
    int score = 0;
    int verdict = -9;
    // A flat level of 30 scores 30 * 50 / 255 = 5, far below the lower limit of 45.
    const IDImageTypeParam p{dark.data(), 120, 25, 85, 45, 50, 50, nullptr};
    EXPECT_EQ(IDEmptyDetection(&score, &verdict, p), 0);
    EXPECT_EQ(score, 30 * 50 / 255);
    EXPECT_EQ(verdict, ID_TYPE_NOT_EMPTY);
}

// On a 108 x 21 image whose mid levels fail the first two rules, the score comes
// from the 41 x 41 box mean (mid3): a dark stripe pattern averages to grey.
TEST(IdEmpty, VA616RuleReadsTheBoxMean) {
    TestImage img(108, 21);
    for (int y = 0; y < 21; ++y) {
        for (int x = 0; x < 108; ++x) {
            // The stripes repeat every four columns, two of 20 and two of 120. Away from the sides
            // a 41-column window holds ten whole periods and one extra column, so its mean is
            // about 69 or 71. For 70 the formula gives 210 / 23 + 10 = 19, inside the accepted 17
            // to 20.
            img.at(x, y) = (x / 2) % 2 == 0 ? 20 : 120;
        }
    }
    int score = 0;
    int verdict = 0;
    ASSERT_EQ(IDEmptyDetectionAPI(img.rows(), 108, 21, 85, 45, 100, &score, &verdict), 0);
    // The box mean is nearly flat near 70, so the score is (3 mid3) / 23 + 10.
    EXPECT_GE(score, (3 * 60) / 23 + 10);
    EXPECT_LE(score, (3 * 80) / 23 + 10);
    EXPECT_EQ(verdict, ID_TYPE_NOT_EMPTY);
}

TEST(IdEmpty, FailuresMarkTheVerdictAndLeaveTheScore) {
    const TestImage img(4, 25, 255);  // no interior left after the two-pixel border
    int score = -5;
    int verdict = 0;
    EXPECT_EQ(IDEmptyDetectionAPI(img.rows(), 4, 25, 85, 45, 0, &score, &verdict), ID_ERR_NO_IMAGE);
    EXPECT_EQ(verdict, ID_TYPE_FAILED);
    EXPECT_EQ(score, -5);
    verdict = 0;
    // A null pixel pointer has its own error code, different from that of an image too small to
    // measure, but it marks the verdict in the same way.
    const IDImageTypeParam p{nullptr, 120, 25, 85, 45, 50, 50, nullptr};
    EXPECT_EQ(IDEmptyDetection(&score, &verdict, p), ID_ERR_NO_WORK_IMAGE);
    EXPECT_EQ(verdict, ID_TYPE_FAILED);
    EXPECT_EQ(score, -5);
}

TEST(IdEmpty, MirrorCopyDoesNotRepeatTheEdge) {
    const TestImage src(3, 2, std::vector<unsigned char>{1, 2, 3, 4, 5, 6});
    // The copy is larger by the border on both sides: 3 + 2 by 2 + 2. The row above the first is
    // the second one, not a repeat of the first.
    TestImage dst(5, 4);
    IDMirrorCopy(dst.rows(), src.rows(), 3, 2, 1);
    EXPECT_EQ(dst.pixels(), (std::vector<unsigned char>{5, 4, 5, 6, 5,  //
                                                        2, 1, 2, 3, 2,  //
                                                        5, 4, 5, 6, 5,  //
                                                        2, 1, 2, 3, 2}));
}

TEST(IdEmpty, MirrorCopyWiderThanTheImageKeepsFolding) {
    const TestImage src(3, 1, std::vector<unsigned char>{1, 2, 3});
    // With a border of 4 on a 3-pixel row, one reflection does not reach far enough and the index
    // must fold again, with a period of 2 * 3 - 2 = 4. The single source row has nothing to fold
    // to, so all nine rows are equal.
    TestImage dst(11, 9);
    IDMirrorCopy(dst.rows(), src.rows(), 3, 1, 4);
    const std::vector<unsigned char> row{1, 2, 3, 2, 1, 2, 3, 2, 1, 2, 3};
    for (int y = 0; y < 9; ++y) {
        EXPECT_EQ(std::vector<unsigned char>(dst.rows()[y], dst.rows()[y] + 11), row) << y;
    }
}

TEST(IdEmpty, CropTakesTheInnerPixels) {
    TestImage src(5, 4);
    for (int i = 0; i < 20; ++i) {
        src.data()[i] = static_cast<unsigned char>(i);
    }
    TestImage dst(3, 2);
    // A border of 1 leaves 3 x 2 pixels, starting at index 1 * 5 + 1 = 6.
    idCrop(dst.rows(), src.rows(), 5, 4, 1);
    EXPECT_EQ(dst.pixels(), (std::vector<unsigned char>{6, 7, 8, 11, 12, 13}));
}

// The box mean with a mirrored border against a direct oracle.
TEST(IdEmpty, BoxFilterIsTheMirroredBoxMean) {
    constexpr int w = 9;
    constexpr int h = 7;
    constexpr int r = 2;
    TestImage src(w, h);
    src.randomise(11);
    TestImage dst(w, h);
    IDBoxfilterboard101(dst.rows(), src.rows(), w, h, r);
    // Reflects once without repeating the edge: -1 becomes 1, and 9 of 9 becomes 7. One fold is
    // enough because the radius of 2 is smaller than either side.
    auto mirror = [](int i, int n) { return i < 0 ? -i : i >= n ? 2 * n - 2 - i : i; };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int dy = -r; dy <= r; ++dy) {
                for (int dx = -r; dx <= r; ++dx) {
                    sum += src.at(mirror(x + dx, w), mirror(y + dy, h));
                }
            }
            EXPECT_EQ(dst.at(x, y), sum / 25) << x << "," << y;
        }
    }
}

}  // namespace
