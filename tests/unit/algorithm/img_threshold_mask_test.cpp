/*
 * Tests the steps that turn a grey image into a mask: Otsu thresholds, contrast stretching,
 * histograms, binarisation, 3x3 morphology, component labelling and the removal of small blobs.
 * Small inputs have results worked out by hand, while morphology and labelling run on seeded
 * random images and are compared with plain reference versions defined here. Images are flat byte
 * vectors in row order, so pixel (x, y) is at y * w + x. Output buffers are often filled with a
 * value no correct result contains, which exposes pixels that were not written.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <queue>
#include <random>
#include <vector>

#include "algorithm/image/img_util.h"
#include "tests/unit/algorithm/img_test_util.h"

namespace {

using namespace img_util;

// Each pair is a grey level and its number of pixels, laid out as consecutive runs, so tests can
// find a level by its index.
std::vector<unsigned char> maskLevels(const std::vector<std::pair<int, int>>& valueCounts) {
    std::vector<unsigned char> out;
    for (const auto& vc : valueCounts) {
        out.insert(out.end(), vc.second, static_cast<unsigned char>(vc.first));
    }
    return out;
}

TEST(ImgOtsuInfo, ClassMeansAndTheBrightExclusion) {
    const std::vector<unsigned char> two = maskLevels({{30, 40}, {170, 60}});
    unsigned char upper = 0;
    unsigned char lower = 0;
    // The result is the threshold, and pixels equal to it belong to the lower class: with only 30
    // and 170 present, 30 is both the threshold and the lower mean.
    EXPECT_EQ(otsu_info_all(two.data(), 100, &upper, &lower, 0), 30);
    EXPECT_EQ(upper, 170);
    EXPECT_EQ(lower, 30);

    // 250s outweigh everything unless left out.
    const std::vector<unsigned char> three = maskLevels({{20, 30}, {100, 30}, {250, 60}});
    // Splitting after 100 leaves 20 and 100, 30 pixels each, in the lower class, hence its mean of
    // 60. With the last argument set to 1 the 250s drop out and the split moves down to 20.
    EXPECT_EQ(otsu_info_all(three.data(), 120, &upper, &lower, 0), 100);
    EXPECT_EQ(upper, 250);
    EXPECT_EQ(lower, 60);
    EXPECT_EQ(otsu_info_all(three.data(), 120, &upper, &lower, 1), 20);
    EXPECT_EQ(upper, 100);
    EXPECT_EQ(lower, 20);

    // A single level has no second class, so the threshold and both means are expected to be 0.
    // The output pointers may also be null.
    const std::vector<unsigned char> flat(10, 77);
    EXPECT_EQ(otsu_info_all(flat.data(), 10, &upper, &lower, 0), 0);
    EXPECT_EQ(upper, 0);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(otsu_info_all(flat.data(), 10, nullptr, nullptr, 0), 0);
}

TEST(ImgAutoGap, LeavesTheImageAloneWhenItCannotSplit) {
    std::vector<unsigned char> two = maskLevels({{20, 50}, {200, 50}});
    const std::vector<unsigned char> before = two;
    EXPECT_EQ(auto_gap_by_otsu(two.data(), 10, 10, 150, 80), 0);  // t equals the lower mean
    // The gap comes before the base in the arguments: here the gap is 100 and the base 200, which
    // add up to 300.
    EXPECT_EQ(auto_gap(two.data(), 100, 100, 200, 0), 0);         // base + gap > 255
    EXPECT_EQ(auto_gap(two.data(), 100, 0, 80, 0), 0);
    EXPECT_EQ(auto_gap(two.data(), 100, 150, 256, 0), 0);  // base taken as a byte: 0
    EXPECT_EQ(two, before);
}

TEST(ImgAutoGap, MapsTheClassMeansTowardsBaseAndBasePlusGap) {
    // t = 50, lower mean 45, upper mean 200: r = 80 + 150 * 5 / 155 = 84, slopes
    // 16 * 4 / 5 = 12 below and 16 * 146 / 150 = 15 above (in 1/16).
    std::vector<unsigned char> img = maskLevels({{40, 50}, {50, 50}, {200, 100}});
    // Two more pixels follow the 200 that are passed as the count, to show that the mapping stops
    // there.
    img.push_back(255);
    img.push_back(0);
    EXPECT_EQ(auto_gap(img.data(), 200, 150, 80, 0), 1);
    // Integer division truncates at every step: level 40 becomes 84 - 7 = 77 and level 200 becomes
    // 84 + 140 = 224, a little short of base plus gap, 230.
    EXPECT_EQ(img[0], 84 - 12 * 10 / 16);
    EXPECT_EQ(img[50], 84);
    EXPECT_EQ(img[100], 84 + 15 * 150 / 16);
    EXPECT_EQ(img[200], 255);  // outside the count: untouched
    EXPECT_EQ(img[201], 0);
}

TEST(ImgHistogram, RectangleHistogramAndPercentile) {
    const int stride = 7;
    std::vector<unsigned char> buf(stride * 5);
    for (size_t i = 0; i < buf.size(); ++i) {
        buf[i] = static_cast<unsigned char>(i % 4);
    }
    int32_t hist[256] = {};
    hist[3] = 100;  // added to, never cleared
    // The rectangle lists its first and last column, then its first and last row, with both ends
    // included.
    get_image_histo_roi(buf.data(), stride, 5, hist, image_roi{1, 3, 2, 3});
    // Rows 2 and 3, columns 1 to 3: offsets 15..17 and 22..24, values 3 0 1 2 3 0.
    EXPECT_EQ(hist[0], 2);
    EXPECT_EQ(hist[1], 1);
    EXPECT_EQ(hist[2], 1);
    EXPECT_EQ(hist[3], 102);
    int32_t whole[256] = {};
    get_image_histo(buf.data(), stride, 5, whole);
    EXPECT_EQ(whole[0] + whole[1] + whole[2] + whole[3], 35);

    // 10 x 10 at 30 %: the bins must reach 30 pixels.
    int32_t h[256] = {};
    // The running total is 10 at bin 0 and 30 at bin 4, which just reaches 30 %. With one pixel
    // fewer in bin 4 the total stops at 29, and the answer moves on to bin 9.
    h[0] = 10;
    h[4] = 20;
    h[9] = 70;
    EXPECT_EQ(get_threshold_value_histo(10, 10, h, 256, 30), 4);
    h[4] = 19;
    EXPECT_EQ(get_threshold_value_histo(10, 10, h, 256, 30), 9);
    EXPECT_EQ(get_threshold_value_histo(10, 10, h, 256, 10), 0);
    // The first five bins hold only 29 pixels, so the goal is never reached and the number of bins
    // comes back instead of an index.
    EXPECT_EQ(get_threshold_value_histo(10, 10, h, 5, 30), 5);
    EXPECT_EQ(get_threshold_value_histo(10, 10, h, 0, 30), 0);
}

TEST(ImgBinarize, BelowTheThresholdLowElseHigh) {
    std::vector<unsigned char> buf = {0, 99, 100, 101, 255, 7};
    binarize_image_th(buf.data(), 3, 2, 100, 10, 200);
    EXPECT_EQ(buf, (std::vector<unsigned char>{10, 10, 200, 200, 200, 10}));
    std::vector<unsigned char> roi = {0, 99, 100, 101, 255, 7};
    // Columns 1 to 2 of row 1 are offsets 4 and 5. The 101 at offset 3 lies in the same row but in
    // column 0, so it stays as it was.
    binarize_image_th_roi(roi.data(), 3, 2, 100, 10, 200, image_roi{1, 2, 1, 1});
    EXPECT_EQ(roi, (std::vector<unsigned char>{0, 99, 100, 101, 200, 10}));
}

// Direct definitions: dilation sets every pixel next to an inner seed; erosion
// keeps a pixel when no inner pixel of its neighbourhood lies below the threshold.
unsigned char dilatedAt(const std::vector<unsigned char>& src, int w, int h, int x, int y,
                        int threshold) {
    // The limits keep the search off the outermost rows and columns. A border pixel therefore
    // never acts as a seed, though it can still be set by an inner neighbour.
    for (int yy = std::max(1, y - 1); yy <= std::min(h - 2, y + 1); ++yy) {
        for (int xx = std::max(1, x - 1); xx <= std::min(w - 2, x + 1); ++xx) {
            if (src[yy * w + xx] >= threshold) {
                return 255;
            }
        }
    }
    return 0;
}

unsigned char erodedAt(const std::vector<unsigned char>& src, int w, int h, int x, int y,
                       int threshold) {
    for (int yy = std::max(1, y - 1); yy <= std::min(h - 2, y + 1); ++yy) {
        // At the corner (0, 0) only pixel (1, 1) is examined, so border pixels take their result
        // from the inner ones alone.
        for (int xx = std::max(1, x - 1); xx <= std::min(w - 2, x + 1); ++xx) {
            if (src[yy * w + xx] < threshold) {
                return 0;
            }
        }
    }
    return 255;
}

TEST(ImgMorphology, DilationAndErosionMatchTheirDefinitions) {
    std::mt19937 generator(12);
    std::uniform_int_distribution<int> pick(0, 255);
    for (int size : {3, 5, 16}) {
        // The width differs from the height, so a mix-up of the two would show.
        const int w = size + 2;
        const int h = size;
        std::vector<unsigned char> src(w * h);
        for (auto& p : src) {
            p = static_cast<unsigned char>(pick(generator));
        }
        for (int threshold : {1, 128, 230, 255}) {
            SCOPED_TRACE(testing::Message() << size << " th=" << threshold);
            // Results are only 0 or 255, so a 9 left behind marks a pixel that was not written.
            std::vector<unsigned char> dilated(w * h, 9);
            std::vector<unsigned char> eroded(w * h, 9);
            dilated_3x3(src.data(), dilated.data(), w, h, threshold);
            erode_3x3(src.data(), eroded.data(), w, h, threshold);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    ASSERT_EQ(dilated[y * w + x], dilatedAt(src, w, h, x, y, threshold));
                    ASSERT_EQ(eroded[y * w + x], erodedAt(src, w, h, x, y, threshold));
                }
            }
        }
    }
}

TEST(ImgMorphology, ShortImagesAndThresholdZero) {
    // Two rows leave no inner pixels, hence no seeds, and the whole output has to be cleared.
    std::vector<unsigned char> src(10 * 2, 255);
    std::vector<unsigned char> dst(10 * 2, 9);
    dilated_3x3(src.data(), dst.data(), 10, 2, 128);
    EXPECT_EQ(dst, std::vector<unsigned char>(20, 0));

    std::vector<unsigned char> any(6 * 6, 17);
    std::vector<unsigned char> out(6 * 6, 9);
    // Threshold 0 is a case of its own: no byte is below 0, so erodedAt would give 255 here, yet
    // the expected output is all 0.
    erode_3x3(any.data(), out.data(), 6, 6, 0);
    EXPECT_EQ(out, std::vector<unsigned char>(36, 0));
}

// Components of equal value found by breadth-first search.
int bfsLabels(const std::vector<unsigned char>& img, int w, int h, bool eight,
              std::vector<int>* labels) {
    // A label of -1 means not yet visited. Pixels are labelled when they are queued, not when they
    // are taken out, so none is queued twice, and components are numbered in the order of their
    // first pixel.
    labels->assign(img.size(), -1);
    int next = 0;
    for (int start = 0; start < w * h; ++start) {
        if ((*labels)[start] >= 0) {
            continue;
        }
        std::queue<int> todo;
        todo.push(start);
        (*labels)[start] = next;
        while (!todo.empty()) {
            const int at = todo.front();
            todo.pop();
            const int x = at % w;
            const int y = at / w;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    const bool diagonal = dx != 0 && dy != 0;
                    if ((dx == 0 && dy == 0) || (diagonal && !eight) || nx < 0 || ny < 0 ||
                        nx >= w || ny >= h) {
                        continue;
                    }
                    const int n = ny * w + nx;
                    if ((*labels)[n] < 0 && img[n] == img[at]) {
                        (*labels)[n] = next;
                        todo.push(n);
                    }
                }
            }
        }
        ++next;
    }
    return next;
}

TEST(ImgConnected, MatchesBreadthFirstSearch) {
    std::mt19937 generator(21);
    for (int trial = 0; trial < 24; ++trial) {
        // The sizes run from 1 to 31 columns and 1 to 25 rows and include single rows and columns.
        // Every third trial uses three grey levels instead of two.
        const int w = 1 + trial % 7 * 5;
        const int h = 1 + trial % 5 * 6;
        const bool eight = trial % 2 == 0;
        const int values = trial % 3 == 2 ? 3 : 2;
        std::uniform_int_distribution<int> pick(0, values - 1);
        std::vector<unsigned char> img(w * h);
        for (auto& p : img) {
            p = static_cast<unsigned char>(pick(generator) * 100);
        }
        SCOPED_TRACE(testing::Message() << w << "x" << h << " eight=" << eight);
        std::vector<int> want;
        const int components = bfsLabels(img, w, h, eight, &want);
        // The count and the labels must not depend on the capacity, even when it is far below the
        // number of components.
        for (int capacity : {1, 2, 1000}) {
            std::vector<int32_t> got(w * h, -7);
            ASSERT_EQ(connected(img.data(), got.data(), w, h, eight, capacity), components);
            // The same partition: the labels correspond one to one.
            std::map<int, int> forward;
            std::map<int, int> backward;
            for (int i = 0; i < w * h; ++i) {
                ASSERT_GE(got[i], 0);
                ASSERT_LT(got[i], components);
                // A failed emplace returns the entry already stored, so each later pixel is
                // checked against the first label seen for its component.
                ASSERT_EQ(forward.emplace(want[i], got[i]).first->second, got[i]) << i;
                // The reverse map is needed as well: if two components shared one label, the
                // forward map alone would not notice.
                ASSERT_EQ(backward.emplace(got[i], want[i]).first->second, want[i]) << i;
            }
        }
    }
}

TEST(ImgConnected, CheckerboardIsTwoRegionsWithDiagonalsAndAllSinglesWithout) {
    const int w = 6;
    const int h = 5;
    std::vector<unsigned char> board(w * h);
    for (int i = 0; i < w * h; ++i) {
        board[i] = (i % w + i / w) % 2 == 0 ? 0 : 255;
    }
    std::vector<int32_t> labels(w * h);
    EXPECT_EQ(connected(board.data(), labels.data(), w, h, 1, 1000), 2);
    // Side neighbours always differ in colour, so without diagonals each of the 30 pixels is a
    // component of its own.
    EXPECT_EQ(connected(board.data(), labels.data(), w, h, 0, 1000), w * h);
}

TEST(ImgBlobFilter, ComponentsBelowTheMinimumTakeTheFillValue) {
    const int w = 30;
    const int h = 20;
    std::vector<unsigned char> img(w * h, 0);
    // A blob of 63 pixels (9 x 7) and one of 64 (8 x 8), apart.
    for (int y = 1; y < 8; ++y) {
        for (int x = 1; x < 10; ++x) {
            img[y * w + x] = 255;
        }
    }
    for (int y = 10; y < 18; ++y) {
        for (int x = 15; x < 23; ++x) {
            img[y * w + x] = 255;
        }
    }
    // The minimum of 64 removes the blob of 63 and keeps the one of exactly 64. The background is
    // 0 already, so the fill value cannot alter it.
    blob_img_filter(img.data(), w, h, 64, 0);
    EXPECT_EQ(img[3 * w + 3], 0);
    EXPECT_EQ(img[12 * w + 16], 255);
    EXPECT_EQ(std::count(img.begin(), img.end(), 255), 64);
}

}  // namespace
