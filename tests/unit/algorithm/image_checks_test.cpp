/*
 * Pins down the results of the image checks: coverage scores by method, choice of the best frame
 * in a stack, percentage and quality estimates, wet-finger detection and the clearing of the
 * stacked image. Many tests rebuild the expected value from lower-level calls and compare it with
 * what the API returns. Output buffers and variables start at marker values such as 0x5A or -7, so
 * a write that should not happen shows up. The fixture tests call start() with a sensor type
 * before they use the API or change g_opt, and those that loop over types call stop() before the
 * next start().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "algorithm/api/RoroAlgorithmAPI.h"
#include "algorithm/api/RoroAlgorithmAPI_further.h"
#include "algorithm/api/g3api_extract.h"
#include "algorithm/api/g3api_image_checks.h"
#include "algorithm/api/g3api_state.h"
#include "algorithm/extract/g3_extract.h"
#include "algorithm/id/id_detectors.h"
#include "algorithm/id/id_pixel_fix.h"
#include "algorithm/image/g3_sys.h"
#include "algorithm/image/img_util.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"
#include "tests/unit/algorithm/sensor_started_util.h"
#include "unit/algorithm/session_test_util.h"

namespace {

using Bytes = std::vector<unsigned char>;
using session_util::kHeight;
using session_util::kWidth;
using session_util::touchOf;

using ImageChecks = SensorStartedTest;

// An unserved method number must give -1 and write nothing. The map is filled with 0x5A
// beforehand, so one changed byte fails the comparison.
TEST(ImageChecksVdm, MethodsNotServedLeaveTheMapAlone) {
    const Bytes image = touchOf(1, 0);
    for (int method : {0, 10, 12, -3}) {
        Bytes map(image.size(), 0x5A);
        EXPECT_EQ(algo_check_vdm_coverage(image.data(), kWidth, kHeight, map.data(), method), -1)
            << method;
        EXPECT_EQ(map, Bytes(image.size(), 0x5A));
    }
}

TEST(ImageChecksVdm, LevelledGrayMethodIsTheGrayMethodWithoutColumnOffsets) {
    // Column offsets on a touch: the levelled method sees through them, so it
    // scores the offset image as the plain method scores the levelled one.
    Bytes image = touchOf(2, 0);
    // Raises every third column by 40 to imitate fixed column offsets. Values above 215 are set to
    // 255, since 216 + 40 would wrap round in an unsigned char.
    for (int x = 0; x < kWidth; x += 3) {
        for (int y = 0; y < kHeight; ++y) {
            unsigned char& v = image[static_cast<size_t>(y) * kWidth + x];
            v = static_cast<unsigned char>(v > 215 ? 255 : v + 40);
        }
    }
    // Kept to show that the levelled method does its levelling without touching the caller's
    // pixels.
    const Bytes before = image;
    Bytes map(image.size(), 0x5A);
    const int v =
        algo_check_vdm_coverage(image.data(), kWidth, kHeight, map.data(), G3_VDM_GRAY_LEVELLED);
    EXPECT_EQ(image, before);
    // The same levelling done by hand: remove the column offsets from a copy, then score it with
    // the plain method. Both the score and the map must agree, so the two methods may differ in
    // this step alone.
    Bytes levelled = image;
    idsys::IPremove_vertical_line_byte(levelled.data(), kWidth, kHeight);
    Bytes plainMap(image.size(), 0x5A);
    EXPECT_EQ(
        v, algo_check_vdm_coverage(levelled.data(), kWidth, kHeight, plainMap.data(), G3_VDM_GRAY));
    EXPECT_EQ(map, plainMap);
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 128);
}

// The expected score is the percentage of grid places whose block counts: 11 of 11 gives 100, 33
// of 44 gives 75. The third case paints both stripes with 60, which makes the image flat and the
// score 0.
TEST(ImageChecksVdm, BlockMethodCountsBlocksTenPixelsApartAndLeavesTheMap) {
    struct Case {
        int width, height;
        unsigned char high;
        int expected;
    };
    // 120 x 25 visits and counts 11 blocks of 11 grid places; 120 x 46 33 of 44.
    // A flat image shows no ridges.
    const Case cases[] = {{120, 25, 255, 100}, {120, 46, 255, 75}, {120, 25, 60, 0}};
    for (const Case& c : cases) {
        Bytes image(static_cast<size_t>(c.width) * c.height);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                // Stripes two pixels wide: columns 0 and 1 take the high value, 2 and 3 take 60,
                // and so on with period four.
                image[static_cast<size_t>(y) * c.width + x] =
                    static_cast<unsigned char>((x / 2) % 2 == 0 ? c.high : 60);
            }
        }
        Bytes map(image.size(), 0x5A);
        EXPECT_EQ(
            algo_check_vdm_coverage(image.data(), c.width, c.height, map.data(), G3_VDM_BLOCKS),
            c.expected)
            << c.width << " x " << c.height << " " << int{c.high};
        EXPECT_EQ(map, Bytes(image.size(), 0x5A));
    }
}

// The score is the percentage of black columns: 60 of 120 gives 50. The map stays as it was, as
// with the block method.
TEST(ImageChecksVdm, NetworkMethodScoresTheDarkShareOfA120By25Image) {
    struct Case {
        int darkColumns;  // black from the left, grey 200 beyond
        int expected;
    };
    for (const Case c : {Case{120, 100}, Case{60, 50}, Case{0, 0}}) {
        Bytes image(120 * 25, 200);
        // Blackens the first darkColumns pixels of each row; a count of 0 leaves the image
        // uniformly grey at 200.
        for (int y = 0; y < 25; ++y) {
            std::fill_n(image.begin() + y * 120, c.darkColumns, 0);
        }
        Bytes map(image.size(), 0x5A);
        EXPECT_EQ(algo_check_vdm_coverage(image.data(), 120, 25, map.data(), G3_VDM_NETWORK),
                  c.expected)
            << c.darkColumns;
        EXPECT_EQ(map, Bytes(image.size(), 0x5A));
    }
    // One row short of the accepted height, so the answer is -1 even though an all-black image
    // would otherwise score high.
    const Bytes other(120 * 24, 0);
    EXPECT_EQ(algo_check_vdm_coverage(other.data(), 120, 24, nullptr, G3_VDM_NETWORK), -1)
        << "the network takes 120 x 25 only";
}

// 29 x 35 is 1015 pixels and is still refused with -1, so passing one thousand is not enough by
// itself. The touch image is large enough, and a null map is accepted for it.
TEST(ImageChecksVdm, OtsuMethodNeedsRoomBeyondAThousandPixels) {
    const Bytes small(29 * 35, 120);  // 1015 pixels
    EXPECT_EQ(algo_check_vdm_coverage(small.data(), 29, 35, nullptr, G3_VDM_OTSU), -1);
    const Bytes image = touchOf(2, 0);
    const int v = algo_check_vdm_coverage(image.data(), kWidth, kHeight, nullptr, G3_VDM_OTSU);
    EXPECT_GE(v, 0);
}

// The ratio is edge length times 100 over coverage, so 90 over 50 gives 180. Below 150, a
// sixteenth of the shortfall is added to the coverage; at 400, a sixteenth of the whole ratio is
// taken off; 150 and 180 change nothing. The strong and reversed methods move twice as far, and
// results are held within 0..128. For example, 300 over 50 is ratio 600, 600 >> 4 = 37, and 50 -
// 74 ends at 0. Zero coverage divides as if it were 1.
TEST(ImageChecksVdm, EdgeTailMovesCoverageByTheEdgeRatio) {
    const struct {
        int coverage, edge_length, method, expected;
    } cases[] = {
        {50, 90, G3_VDM_GRAY, 50},  // ratio 180: unchanged
        {50, 90, G3_VDM_REVERSED, 50},
        {50, 50, G3_VDM_GRAY, 53},         // ratio 100: (100 - 150) / 16 = -3
        {50, 50, G3_VDM_GRAY_STRONG, 56},  // twice for the strong methods
        {50, 50, G3_VDM_REVERSED, 56},
        {50, 75, G3_VDM_GRAY, 50},         // ratio 150: unchanged
        {50, 200, G3_VDM_GRAY, 25},        // ratio 400: 400 >> 4 = 25
        {50, 200, G3_VDM_GRAY_STRONG, 0},  // 50 - 50
        {50, 300, G3_VDM_GRAY_STRONG, 0},  // clamped below
        {128, 0, G3_VDM_REVERSED, 128},    // clamped above
        {125, 10, G3_VDM_GRAY, 128},       // ratio 8: +8, clamped
        {0, 3, G3_VDM_GRAY, 0},            // ratio 300 over no coverage
        {-1, 0, G3_VDM_GRAY, 8},           // failed measure: -1 + 9
    };
    for (const auto& c : cases) {
        EXPECT_EQ(g3_vdm_edge_adjust(c.coverage, c.edge_length, c.method), c.expected)
            << c.coverage << " " << c.edge_length << " " << c.method;
    }
}

// Runs each listed method on a copy and compares the copy with the original afterwards, so any
// filtering has to happen in a separate buffer.
TEST(ImageChecksVdm, CoverageMethodsKeepTheCallersImage) {
    const Bytes image = touchOf(3, 1);
    for (int method : {G3_VDM_OTSU, G3_VDM_SBSD, G3_VDM_GRAY, G3_VDM_QUICK_MATCH,
                       G3_VDM_GRAY_STRONG, G3_VDM_REVERSED}) {
        Bytes copy = image;
        Bytes map(image.size(), 0x5A);
        const int v = algo_check_vdm_coverage(copy.data(), kWidth, kHeight, map.data(), method);
        EXPECT_EQ(copy, image) << method;
        // These two methods leave the caller's map alone; the others must change at least one byte
        // of it.
        const bool writes_map = method != G3_VDM_SBSD && method != G3_VDM_QUICK_MATCH;
        EXPECT_EQ(map == Bytes(image.size(), 0x5A), !writes_map) << method;
        // Neither of these two is held to the 0..128 range here, so callers should not infer that
        // bound for them from this test.
        if (method != G3_VDM_QUICK_MATCH && method != G3_VDM_OTSU) {
            EXPECT_GE(v, 0) << method;
            EXPECT_LE(v, 128) << method;
        }
    }
}

// Rebuilds the reversed score step by step: complement the image, median filter it, measure
// coverage into a mask, count the mask's edge pixels, then adjust the coverage by that count. A
// change to the order or parameters inside the method shows up as a different score.
TEST(ImageChecksVdm, ReversedMethodIsTheTailOnTheComplement) {
    const Bytes image = touchOf(4, 2);
    Bytes reversed = image;
    reverse_color(reversed.data(), kWidth, kHeight);
    for (size_t i = 0; i < image.size(); ++i) {
        ASSERT_EQ(reversed[i] + image[i], 255);
    }
    // The tail by hand on the complement.
    unsigned char** a = G3AllocByteImage(kWidth, kHeight);
    unsigned char** b = G3CAllocByteImage(kWidth, kHeight);
    std::copy(reversed.begin(), reversed.end(), a[0]);
    img_util::medium_filter(a[0], kWidth, kHeight);
    int v = -1;
    // Mode 0 with level 128. The mask in b comes out as 255 for background and 0 for finger, which
    // the edge count below relies on.
    img_util::count_percentage_bsd_opt2(a, kWidth, kHeight, b, 0, 128, 1, &v);
    int edge = 0;
    // Both loops stop one short of the end because each pixel is compared with its right and lower
    // neighbours; going further would read past the row or the image.
    for (int y = 0; y + 1 < kHeight; ++y) {
        for (int x = 0; x + 1 < kWidth; ++x) {
            const unsigned char* p = b[0] + y * kWidth + x;
            // Counts a background pixel that has finger to its right or below. A corner pixel with
            // both still adds only one, and finger pixels with background after them add nothing.
            edge += p[0] == 255 && (p[1] == 0 || p[kWidth] == 0) ? 1 : 0;
        }
    }
    G3FreeImage(a);
    G3FreeImage(b);
    EXPECT_EQ(algo_check_vdm_coverage(image.data(), kWidth, kHeight, nullptr, G3_VDM_REVERSED),
              g3_vdm_edge_adjust(v, edge, G3_VDM_REVERSED));
}

// The picks fit one rule: a later frame takes over only if neither of its numbers is below those
// of the current pick. {50, 10} replaces its equal, but {40, 30} loses on the first number, so the
// answer is 1. In the last set {70, 10} and {10, 70} each fall short of {60, 60} in one number, so
// frame 0 stays. No frames give -1.
TEST(ImageChecksGrades, TiesGoToTheLaterFrame) {
    const g3_frame_grade three[] = {{50, 10}, {50, 10}, {40, 30}};
    EXPECT_EQ(g3_pick_good_frame(three, 3), 1);
    const g3_frame_grade rising[] = {{10, 10}, {20, 5}, {30, 40}};
    EXPECT_EQ(g3_pick_good_frame(rising, 3), 2);
    const g3_frame_grade first[] = {{60, 60}, {70, 10}, {10, 70}};
    EXPECT_EQ(g3_pick_good_frame(first, 3), 0);
    EXPECT_EQ(g3_pick_good_frame(first, 0), -1);
}

TEST(ImageChecksGrades, StackOfFrames) {
    const Bytes touch = touchOf(5, 0);
    Bytes stack;
    // Frames lie one below the other, so the stack keeps the frame width and has three times its
    // height.
    for (int i = 0; i < 3; ++i) {
        stack.insert(stack.end(), touch.begin(), touch.end());
    }
    int index = -7;
    EXPECT_EQ(
        g3api_algo_get_good_img(stack.data(), kWidth, 3 * kHeight, kWidth, kHeight, 0, 0, &index),
        G3_OK);
    EXPECT_EQ(index, 2) << "equal frames: the last";

    // A touch between two flat grey frames: the tie rule does not favour the last frame here,
    // because a blank one does not match the touch.
    Bytes blank_first(touch.size(), 128);
    blank_first.insert(blank_first.end(), touch.begin(), touch.end());
    blank_first.insert(blank_first.end(), touch.size(), 128);
    EXPECT_EQ(g3api_algo_get_good_img(blank_first.data(), kWidth, 3 * kHeight, kWidth, kHeight, 0,
                                      0, &index),
              G3_OK);
    EXPECT_EQ(index, 1);

    // Reset to a marker value so the final check can prove that none of the refused calls writes
    // the index.
    index = -7;
    EXPECT_EQ(g3api_algo_get_good_img(nullptr, kWidth, kHeight, kWidth, kHeight, 0, 0, &index),
              G3_ERR_OUTPUT);
    // One row less than a frame, so the stack holds no complete frame.
    EXPECT_EQ(
        g3api_algo_get_good_img(stack.data(), kWidth, kHeight - 1, kWidth, kHeight, 0, 0, &index),
        G3_ERR_OUTPUT);
    EXPECT_EQ(g3api_algo_get_good_img(stack.data(), kWidth, 3 * kHeight, kWidth + 1, kHeight, 0, 0,
                                      &index),
              G3_ERR_OUTPUT)
        << "three wider frames do not fit the stack";
    EXPECT_EQ(index, -7);
}

// Starting type 29 must leave boundary_net at 3. The test then changes that option directly: 35 is
// rejected as an argument error, while 0 means no extension and succeeds.
TEST_F(ImageChecks, NetworkCoverageAndQuality) {
    start(29);
    ASSERT_EQ(g_opt->boundary_net, 3);
    const Bytes image(120 * 25, 90);
    int percentage = -1;
    int quality = -1;
    EXPECT_EQ(g3api_get_img_percentage_qty(image.data(), 120, 25, &percentage, &quality), G3_OK);
    EXPECT_GE(percentage, 0);
    EXPECT_LE(percentage, 100);
    EXPECT_GE(quality, 0);
    EXPECT_LE(quality, 100);
    EXPECT_EQ(g3api_get_img_percentage_qty(nullptr, 120, 25, &percentage, &quality), G3_ERR_NULL);
    EXPECT_EQ(g3api_get_img_percentage_qty(image.data(), 120, 25, nullptr, &quality), G3_ERR_NULL);
    g_opt->boundary_net = 35;
    EXPECT_EQ(g3api_get_img_percentage_qty(image.data(), 120, 25, &percentage, &quality),
              G3_ERR_ARGUMENT);
    g_opt->boundary_net = 0;
    EXPECT_EQ(g3api_get_img_percentage_qty(image.data(), 120, 25, &percentage, &quality), G3_OK);
}

// Every code the extractor serves extends the image here too: the estimate of
// a touch under a code is the estimate without one of the touch extended by it.
TEST_F(ImageChecks, NetworkCoverageExtendsByEveryServedCode) {
    start(29);
    const Bytes image = touchOf(3, 0);
    for (const int code : {3, 33, 5, 55, 1, 2, 22, 4, 44, 12, 40}) {
        SCOPED_TRACE(code);
        int w = kWidth;
        int h = kHeight;
        const unsigned char* rows = image.data();
        // The image is passed as a one-entry row table. The call updates w and h to the extended
        // size and returns a new image, which the test frees itself.
        unsigned char** extended = dl_predict_boundary_extend(&rows, &w, &h, code);
        ASSERT_NE(extended, nullptr);
        ASSERT_GT(w * h, kWidth * kHeight);
        int percentage = -1;
        int quality = -1;
        // Extension is switched off for the image that is already extended; otherwise it would be
        // extended a second time and the comparison would mean nothing.
        g_opt->boundary_net = 0;
        ASSERT_EQ(g3api_get_img_percentage_qty(extended[0], w, h, &percentage, &quality), G3_OK);
        G3FreeImage(extended);
        // Starts from -2 where the reference starts from -1, so outputs left unwritten by both
        // calls could not pass as equal.
        int codePercentage = -2;
        int codeQuality = -2;
        g_opt->boundary_net = code;
        ASSERT_EQ(g3api_get_img_percentage_qty(image.data(), kWidth, kHeight, &codePercentage,
                                               &codeQuality),
                  G3_OK);
        EXPECT_EQ(codePercentage, percentage);
        EXPECT_EQ(codeQuality, quality);
    }
}

// Alternate pixels at 0 and 255: every 2 x 2 cell spans the whole grey range.
Bytes checksCheckerboard(int width, int height) {
    Bytes image(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image[static_cast<size_t>(y) * width + x] = (x + y) % 2 == 0 ? 255 : 0;
        }
    }
    return image;
}

// A flat image must give 0 percent and a checkerboard 100. The 108 x 21 case is the smallest size
// accepted for type 29: one column or one row less is refused in the next test.
TEST_F(ImageChecks, BlockQualityBySensorType) {
    struct Case {
        int type, width, height;
    };
    for (const Case c : {Case{29, 120, 25}, Case{35, 132, 32}, Case{29, 108, 21}}) {
        start(c.type);
        int percentage = -1;
        int quality = -1;
        // The temporary image lives until the end of the full expression, so its data pointer
        // stays valid for the whole call.
        ASSERT_EQ(g3api_get_img_qty(Bytes(static_cast<size_t>(c.width) * c.height, 90).data(),
                                    c.width, c.height, &percentage, &quality),
                  G3_OK)
            << c.type;
        EXPECT_EQ(percentage, 0) << "a flat image holds no finger block";
        const Bytes ridges = checksCheckerboard(c.width, c.height);
        ASSERT_EQ(g3api_get_img_qty(ridges.data(), c.width, c.height, &percentage, &quality),
                  G3_OK);
        EXPECT_EQ(percentage, 100) << c.type;
        int idPercentage = -1;
        int idQuality = -1;
        // The expected quality depends on the sensor type: type 35 is compared with the 617
        // routine, type 29 with the 616 one.
        if (c.type == 35) {
            idsys::IDapi_get_img_qty617(ridges.data(), c.width, c.height, &idPercentage,
                                        &idQuality);
        } else {
            idsys::IDapi_get_img_qty616(ridges.data(), c.width, c.height, &idPercentage,
                                        &idQuality);
        }
        EXPECT_EQ(quality, idQuality) << c.type;
        stop();
    }
}

// Images that are too small return the same code as null pointers, so a caller cannot tell the two
// apart from the result. In all the refusals both outputs must keep their earlier value of -7.
TEST_F(ImageChecks, BlockQualityRefusals) {
    start(29);
    const Bytes image(120 * 25, 90);
    int percentage = -7;
    int quality = -7;
    EXPECT_EQ(g3api_get_img_qty(nullptr, 120, 25, &percentage, &quality), G3_ERR_NULL);
    EXPECT_EQ(g3api_get_img_qty(image.data(), 120, 25, nullptr, &quality), G3_ERR_NULL);
    EXPECT_EQ(g3api_get_img_qty(image.data(), 120, 25, &percentage, nullptr), G3_ERR_NULL);
    EXPECT_EQ(g3api_get_img_qty(image.data(), 107, 25, &percentage, &quality), G3_ERR_NULL)
        << "narrower than the crop";
    EXPECT_EQ(g3api_get_img_qty(image.data(), 120, 20, &percentage, &quality), G3_ERR_NULL)
        << "lower than the crop";
    EXPECT_EQ(percentage, -7);
    EXPECT_EQ(quality, -7);
}

TEST_F(ImageChecks, WetPercentageBySensorType) {
    const Bytes image = touchOf(6, 0);
    int percentage = -1;
    for (int type : {19, 23}) {
        start(type);
        EXPECT_EQ(g3api_wet_finger_detect(image.data(), kWidth, kHeight, 5, 60, 10, &percentage),
                  G3_OK)
            << type;
        EXPECT_GE(percentage, 0);
        EXPECT_LE(percentage, 100);
        stop();
    }
    // These calls run after the last stop(), so null arguments are refused without a started
    // sensor. The code is G3_ERR_OUTPUT here, unlike the G3_ERR_NULL of the quality calls.
    EXPECT_EQ(g3api_wet_finger_detect(nullptr, kWidth, kHeight, 5, 60, 10, &percentage),
              G3_ERR_OUTPUT);
    EXPECT_EQ(g3api_wet_finger_detect(image.data(), kWidth, kHeight, 5, 60, 10, nullptr),
              G3_ERR_OUTPUT);
}

// Compares each wrapper with a direct call to the routine in img_util, for both the return value
// and the output, then checks that the caller's image is unchanged.
TEST(ImageChecksCopies, DetectorsWorkOnACopy) {
    Bytes image = touchOf(7, 0);
    const Bytes kept = image;
    int score = -1;
    int percentage = -1;
    unsigned char** copy = G3AllocByteImage(kWidth, kHeight);
    std::copy(image.begin(), image.end(), copy[0]);
    int direct_score = -2;
    const int direct = img_util::wet_finger_detector(copy, kWidth, kHeight, &direct_score);
    EXPECT_EQ(algo_wet_finger_detector(image.data(), kWidth, kHeight, &score), direct);
    EXPECT_EQ(score, direct_score);
    // Refilled so the second direct call starts from the original pixels, whatever the first one
    // left in the buffer.
    std::copy(kept.begin(), kept.end(), copy[0]);
    int direct_percentage = -2;
    const int bsd =
        img_util::count_percentage_bsd(copy, kWidth, kHeight, nullptr, &direct_percentage);
    EXPECT_EQ(algo_count_percentage_bsd(image.data(), kWidth, kHeight, &percentage), bsd);
    EXPECT_EQ(percentage, direct_percentage);
    G3FreeImage(copy);
    EXPECT_EQ(image, kept);
    EXPECT_EQ(algo_wet_finger_detector(nullptr, kWidth, kHeight, &score), G3_ERR_NULL);
    // A zero width is reported with the same code as a null image.
    EXPECT_EQ(algo_count_percentage_bsd(image.data(), 0, kHeight, &percentage), G3_ERR_NULL);
}

// The first call shows that the stacked image ends up null whatever was there before. The second
// sets both globals and expects both to be cleared; the test does not free them itself, so
// g3api_finger_off is in charge of releasing them.
TEST(ImageChecksFingerOff, DropsTheStackedImage) {
    g3api_finger_off();
    EXPECT_EQ(g_max_img, nullptr);
    g_max_img = G3AllocByteImage(8, 8);
    g_max_img_feat = g3_alloc_features(4);
    g3api_finger_off();
    EXPECT_EQ(g_max_img, nullptr);
    EXPECT_EQ(g_max_img_feat, nullptr);
}

}  // namespace
