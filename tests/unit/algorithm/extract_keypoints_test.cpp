#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "algorithm/extract/g3_kernels.h"
#include "algorithm/extract/g3_keypoints.h"
#include "algorithm/image/g3_sys.h"
#include "algorithm/match/g3_match_geometry.h"
#include "algorithm/platform/g3_angle_tables.h"
#include "tests/unit/algorithm/feature_set_util.h"
#include "tests/unit/algorithm/matrix_test_util.h"
#include "tests/unit/algorithm/option_test_util.h"

namespace {

using feature_util::Set;

struct FreeWork {
    void operator()(extract_work* w) const { free_extract(w); }
};
using Work = std::unique_ptr<extract_work, FreeWork>;

// A grey image given by a function of the pixel position.
using Grey = std::function<double(int x, int y)>;

std::vector<unsigned char> render(int w, int h, const Grey& grey) {
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            pixels[y * w + x] = static_cast<unsigned char>(std::lround(grey(x, y)));
        }
    }
    return pixels;
}

// The work record as the extraction hands it to the detector: the image on the
// fixed-point scale, smoothed, and a mask that excludes nothing.
Work workOf(const std::vector<unsigned char>& pixels, int w, int h, int sigma = 15) {
    Work work(alloc_extract(nullptr));
    work->width = w;
    work->height = h;
    work->mask = G3CAllocByteImage(w, h);
    std::vector<const unsigned char*> rows(h);
    for (int y = 0; y < h; ++y) {
        rows[y] = pixels.data() + y * w;
    }
    work->smoothed = convert_to(rows.data(), w, h);
    EXPECT_EQ(gaussian_1D_convolution(work->smoothed, nullptr, sigma), 0);
    return work;
}

Set detect(const std::vector<unsigned char>& pixels, int w, int h, const g3_option* o) {
    Work work = workOf(pixels, w, h);
    Set set(feature_detection(work.get(), o));
    EXPECT_NE(set, nullptr);
    EXPECT_EQ(work->mask, nullptr);
    EXPECT_EQ(work->response, nullptr);
    EXPECT_EQ(work->x16, nullptr);
    return set;
}

int circularDiff(int a, int b) {
    const int d = ((a - b) % 360 + 360) % 360;
    return d > 180 ? 360 - d : d;
}

TEST(ExtractAngle, IntegerArctangentStaysWithinADegree) {
    for (const double r : {4.0, 60.0, 2000.0, 3.0e6}) {
        for (int q = 0; q < 360 * 8; ++q) {
            const double a = q * M_PI / (180 * 8);
            const int x = static_cast<int>(std::lround(r * std::cos(a)));
            const int y = static_cast<int>(std::lround(r * std::sin(a)));
            if (x == 0 && y == 0) {
                continue;
            }
            double want = std::atan2(y, x) * 180 / M_PI;
            want = want < 0 ? want + 360 : want;
            const int got = g3_atan2(y, x);
            ASSERT_GE(got, 0);
            ASSERT_LT(got, 360);
            const double d = std::fabs(got - want);
            ASSERT_LE(std::min(d, 360 - d), 1.0) << x << "," << y;
        }
    }
}

// A dark blob, twice as long as wide along `axis` (degrees), on a grey
// background, with a steeper flank on one side of its short axis so that its
// orientation is unique.
Grey blob(double cx, double cy, double axis) {
    const double c = std::cos(axis * M_PI / 180);
    const double s = std::sin(axis * M_PI / 180);
    return [=](int x, int y) {
        const double u = (x - cx) * c + (y - cy) * s;
        const double v = -(x - cx) * s + (y - cy) * c;
        const double sv = v > 0 ? 1.5 : 4.0;
        return 160 - 110 * std::exp(-(u * u) / (2 * 4.5 * 4.5) - (v * v) / (2 * sv * sv));
    };
}

TEST(ExtractKeypoints, AnElongatedBlobGivesOneKeypointAtItsCentre) {
    const Option o = optionFor(19);
    const int n = 64;
    const Set set = detect(render(n, n, blob(32, 30, 0)), n, n, o.get());
    ASSERT_EQ(set->point_count, 1);
    const g3_feature_point& p = set->points[0];
    EXPECT_NEAR(p.x, 32, 1);
    EXPECT_NEAR(p.y, 30, 1);
    EXPECT_LE(p.response, 8191);
    EXPECT_GT(p.response, o->corner_threshold);
    EXPECT_EQ(p.polarity, 0);  // a dark blob: the image curves upward across it
    // The steeper flank lies on the +y side, its gradients point away from the
    // blob: the orientation is near 90 degrees.
    EXPECT_LE(circularDiff(p.angle, 90), 15);
}

// Turning the image a quarter (pixel (x, y) to (n - 1 - y, x)) turns every
// direction by +90 degrees and moves the point with it; the descriptor, taken in
// the point's own frame, stays nearly the same. The orientation histogram's
// 8-degree bins do not turn with the image (90 is no multiple of 8), so the
// angle may turn by up to a bin more or less.
TEST(ExtractKeypoints, AQuarterTurnOfTheImageTurnsTheAngleByNinety) {
    const Option o = optionFor(19);
    const int n = 64;
    for (const double axis : {0.0, 30.0, 125.0}) {
        SCOPED_TRACE("axis " + std::to_string(axis));
        const Grey grey = blob(33, 30, axis);
        const Set a = detect(render(n, n, grey), n, n, o.get());
        const Set b =
            detect(render(n, n, [&](int x, int y) { return grey(y, n - 1 - x); }), n, n, o.get());
        ASSERT_EQ(a->point_count, 1);
        ASSERT_EQ(b->point_count, 1);
        EXPECT_NEAR(b->points[0].x, n - 1 - a->points[0].y, 1);
        EXPECT_NEAR(b->points[0].y, a->points[0].x, 1);
        EXPECT_LE(circularDiff(b->points[0].angle, a->points[0].angle + 90), 8);
        EXPECT_LE(count_hamming_distance(a->points[0].descriptor, b->points[0].descriptor, 8, 0),
                  486 / 10);
    }
}

TEST(ExtractKeypoints, FlatImageHasNoKeypoint) {
    const Option o = optionFor(19);
    const Set set = detect(std::vector<unsigned char>(80 * 60, 128), 80, 60, o.get());
    EXPECT_EQ(set->point_count, 0);
}

// Dark dots on a grid, scanned row by row.
Grey dots(int spacing) {
    return [=](int x, int y) {
        const double dx = (x % spacing) - spacing / 2;
        const double dy = (y % spacing) - spacing / 2;
        return 170 - 120 * std::exp(-(dx * dx + dy * dy) / (2 * 2.0 * 2.0));
    };
}

TEST(ExtractKeypoints, TheScanStopsAtTheMostCandidates) {
    Option o = optionFor(19);
    const auto pixels = render(96, 96, dots(16));
    const Set all = detect(pixels, 96, 96, o.get());
    ASSERT_GE(all->point_count, 9);
    o->max_keypoints = 3;
    const Set three = detect(pixels, 96, 96, o.get());
    ASSERT_EQ(three->point_count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(three->points[i].x, all->points[i].x);
        EXPECT_EQ(three->points[i].y, all->points[i].y);
    }
    o->corner_threshold = 8191 * 16;
    EXPECT_EQ(detect(pixels, 96, 96, o.get())->point_count, 0);
}

// The detector's rules, step by step on the derivatives of the same smoothed
// image: the response, the candidates with their competition, the sub-pixel
// step and its two drops. Every point the rules keep, in order.
struct Expected {
    int x;
    int y;
    int response;
    int polarity;
    bool operator==(const Expected& o) const {
        return x == o.x && y == o.y && response == o.response && polarity == o.polarity;
    }
};

std::vector<Expected> detectorRules(const g3_matrix* smoothed, const g3_option& o) {
    const int w = smoothed->width;
    const int h = smoothed->height;
    g3_matrix* dx = matrix_alloc(w, h);
    g3_matrix* dy = matrix_alloc(w, h);
    g3_matrix* dxx = matrix_alloc(w, h);
    g3_matrix* dxy = matrix_alloc(w, h);
    g3_matrix* dyy = matrix_alloc(w, h);
    matrix_scharr(smoothed, dx, dy);
    matrix_scharr_border(dx, dxx, dxy, o.border_margin - 1);
    matrix_scharr_border(dy, nullptr, dyy, o.border_margin - 1);
    std::vector<int64_t> r(static_cast<size_t>(w) * h);
    std::vector<int> polarity(r.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int64_t d = int64_t{dxx->rows[y][x]} * dyy->rows[y][x] -
                              int64_t{dxy->rows[y][x]} * dxy->rows[y][x];
            r[y * w + x] = (d + (d > 0 ? 1 : 0) + 7) >> 4;
            polarity[y * w + x] = dxx->rows[y][x] < 0 ? 1 : 0;
        }
    }
    for (g3_matrix* m : {dx, dy, dxx, dxy, dyy}) {
        matrix_free(m);
    }
    const auto R = [&](int x, int y) { return r[y * w + x]; };
    struct Candidate {
        int x, y;
        int64_t response;
    };
    std::vector<Candidate> list;
    const int b = o.border_margin;
    bool full = false;
    for (int y = b; y <= h - b - 1 && !full; ++y) {
        for (int x = b; x <= w - b - 1 && !full; ++x) {
            const int64_t v = R(x, y);
            bool maximum = v > o.corner_threshold;
            for (int j = -1; j <= 1 && maximum; ++j) {
                for (int i = -1; i <= 1; ++i) {
                    maximum = maximum && ((i == 0 && j == 0) || v > R(x + i, y + j));
                }
            }
            if (!maximum) {
                continue;
            }
            auto close = std::find_if(list.begin(), list.end(), [&](const Candidate& c) {
                return (c.x - x) * (c.x - x) + (c.y - y) * (c.y - y) < o.keypoint_spacing;
            });
            if (close != list.end()) {
                if (v > close->response) {
                    *close = Candidate{x, y, v};
                }
                continue;
            }
            list.push_back(Candidate{x, y, v});
            full = static_cast<int>(list.size()) == o.max_keypoints;
        }
    }
    const int margin = o.patch_radius > 6 ? 10 : 5;
    std::vector<Expected> kept;
    for (const Candidate& c : list) {
        const int x = c.x;
        const int y = c.y;
        const int64_t fxx = R(x + 1, y) + R(x - 1, y) - 2 * R(x, y);
        const int64_t fyy = R(x, y + 1) + R(x, y - 1) - 2 * R(x, y);
        const int64_t fxy =
            (R(x - 1, y - 1) + R(x + 1, y + 1) - R(x - 1, y + 1) - R(x + 1, y - 1) + 2) / 4;
        const int64_t det = fxy * fxy - fxx * fyy;
        if (det == 0) {
            continue;
        }
        const int64_t gx = (R(x + 1, y) - R(x - 1, y) + 1) / 2;
        const int64_t gy = (R(x, y + 1) - R(x, y - 1) + 1) / 2;
        const int64_t nx = fyy * gx - fxy * gy;
        const int64_t ny = fxx * gy - fxy * gx;
        if (std::llabs(nx) > std::llabs(det) || std::llabs(ny) > std::llabs(det)) {
            continue;
        }
        const int64_t e = det >> 16;
        const int64_t x16 = int64_t{x} * 65536 + (e != 0 ? (nx + e / 2) / e : 0);
        const int64_t y16 = int64_t{y} * 65536 + (e != 0 ? (ny + e / 2) / e : 0);
        if (x16 >= int64_t{w - margin} * 65536 || y16 >= int64_t{h - margin} * 65536) {
            continue;
        }
        kept.push_back(
            Expected{static_cast<int>((x16 + 32768) >> 16), static_cast<int>((y16 + 32768) >> 16),
                     static_cast<int>(std::min<int64_t>(c.response, 8191)), polarity[y * w + x]});
    }
    return kept;
}

void describeNothing(const unsigned char*, int, const void*, unsigned char*, void*) {}

// Smooth random hills and pits, round or stretched along a random direction, on
// a flat frame: the frame keeps points away from the top and left edges, where a
// point's patch would leave the image; stretched ones give long, flat response
// ridges.
std::vector<unsigned char> hills(int w, int h, unsigned seed, double stretch) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> place(0, 1);
    std::vector<std::array<double, 6>> bumps;
    for (int i = 0; i < w * h / 40; ++i) {
        const double sigma = 1.2 + 2.5 * place(rng);
        bumps.push_back({8 + place(rng) * (w - 4), 8 + place(rng) * (h - 4), place(rng) * 2 - 1,
                         sigma, sigma * (1 + stretch * place(rng)), place(rng) * M_PI});
    }
    return render(w, h, [&](int x, int y) {
        if (x < 6 || y < 6) {
            return 128.0;
        }
        double v = 128;
        for (const auto& b : bumps) {
            const double c = std::cos(b[5]);
            const double s = std::sin(b[5]);
            const double u = (x - b[0]) * c + (y - b[1]) * s;
            const double t = -(x - b[0]) * s + (y - b[1]) * c;
            v += 70 * b[2] * std::exp(-(u * u) / (2 * b[3] * b[3]) - (t * t) / (2 * b[4] * b[4]));
        }
        return std::min(255.0, std::max(0.0, v));
    });
}

// Close maxima compete for one candidate place, a sub-pixel step longer than a
// pixel drops its point, and so does a position at or beyond the margin before
// the right or bottom edge; the list stops at the most candidates.
TEST(ExtractKeypoints, TheDetectorKeepsThePointsItsRulesKeep) {
    struct Case {
        unsigned seed;
        double stretch;
        int spacing;
        int most;
        int threshold;
    };
    const Case cases[] = {{1, 0, 64, 400, 8}, {2, 0, 16, 400, 8}, {3, 0, 100, 400, 40},
                          {4, 0, 36, 25, 8},  {5, 3, 9, 400, 8},  {6, 5, 4, 400, 8},
                          {7, 8, 2, 400, 8}};
    const int w = 72;
    const int h = 60;
    for (const Case& c : cases) {
        Option o = optionFor(19);
        o->gradient_operator = 1;
        o->border_margin = 3;
        o->patch_radius = 3;
        o->ml_descriptor = 1;
        o->descriptor_adapter = describeNothing;
        o->extra_orientation_ratio = 0;
        o->orientation_min_strength = 0;
        o->keypoint_spacing = c.spacing;
        o->max_keypoints = c.most;
        o->corner_threshold = c.threshold;
        std::vector<unsigned char> pixels = hills(w, h, c.seed, c.stretch);
        Work work = workOf(pixels, w, h);
        std::vector<unsigned char*> rows(h);
        for (int y = 0; y < h; ++y) {
            rows[y] = pixels.data() + y * w;
        }
        work->resampled = rows.data();
        const std::vector<Expected> expected = detectorRules(work->smoothed, *o);
        Set set(feature_detection(work.get(), o.get()));
        work->resampled = nullptr;
        ASSERT_NE(set, nullptr);
        std::vector<Expected> got;
        for (int i = 0; i < set->point_count; ++i) {
            const g3_feature_point& p = set->points[i];
            got.push_back(Expected{p.x, p.y, p.response, p.polarity});
        }
        EXPECT_GT(expected.size(), 10u) << c.seed;
        EXPECT_TRUE(got == expected) << "seed " << c.seed << ": " << got.size() << " points, "
                                     << expected.size() << " expected";
    }
}

// A profile along one axis whose Sobel second derivative is 64 x curvature[k] at
// centre - 1 + k and 0 elsewhere (the last two cells aside): the first derivative
// and the profile follow from the central differences, every step even so that
// no rounding enters.
std::vector<int32_t> profileOf(int n, int centre, const std::vector<int32_t>& curvature) {
    std::vector<int32_t> second(n, 0);
    for (size_t k = 0; k < curvature.size(); ++k) {
        second[centre - 1 + k] = 64 * curvature[k];
    }
    std::vector<int32_t> first(n, 0);
    std::vector<int32_t> profile(n, 0);
    for (int i = 1; i + 1 < n; ++i) {
        first[i + 1] = first[i - 1] + 2 * second[i];
    }
    for (int i = 1; i + 1 < n; ++i) {
        profile[i + 1] = profile[i - 1] + 2 * first[i];
    }
    return profile;
}

// An image that is a column profile plus a row profile has no cross derivative,
// so its response is 256 x cx[i] x cy[j] around the centre and 0 elsewhere within
// the scan: the maxima there are the only candidates, with a neighbourhood set by
// hand. Where the response falls steeply on one side and hardly on the others,
// the fitted surface's peak lies a pixel or more away. With a scan border of 9
// the candidates reach the margin kept before the right and bottom edges (10
// pixels for this pattern radius): a point whose step ends on it is dropped.
TEST(ExtractKeypoints, ASubPixelStepBeyondOnePixelDropsThePoint) {
    struct Case {
        const char* name;
        std::vector<int32_t> cx;
        std::vector<int32_t> cy;
        int points;  // 0, or the point at (x, y): the candidate moved by the rounded step
        int x;
        int y;
        int centreX = 24;
        int centreY = 24;
    };
    // Steps of (0.51, 0.42), (1.03, 0.57) and (1.0, 0.5) pixels, and their mirror
    // images across the diagonal; a step of exactly one pixel is kept, unless it
    // ends on the margin.
    const Case cases[] = {
        {"within a pixel", {0, 3, 2}, {-5, 1, 0}, 1, 25, 24},
        {"beyond a pixel across", {0, 3, 2}, {-11, 1, 0}, 0, 0, 0},
        {"beyond a pixel down", {-11, 1, 0}, {0, 3, 2}, 0, 0, 0},
        {"one pixel across", {3, 6, 5}, {-12, 1, 0}, 1, 25, 25},
        {"one pixel down", {-12, 1, 0}, {3, 6, 5}, 1, 25, 25},
        {"short of the right margin", {0, 3, 2}, {-5, 1, 0}, 1, 38, 24, 37},
        {"onto the right margin", {3, 6, 5}, {-12, 1, 0}, 0, 0, 0, 37},
        {"onto the bottom margin", {-12, 1, 0}, {3, 6, 5}, 0, 0, 0, 24, 37},
        // Maxima at columns 24 and 26 compete for one place: the first stays
        // unless the second is stronger.
        {"two equal close maxima", {0, 3, 1, 3, 0}, {-5, 1, 0}, 1, 24, 24},
        {"a stronger close maximum", {0, 3, 1, 4, 0}, {-5, 1, 0}, 1, 26, 24},
    };
    const int n = 48;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Option o = optionFor(19);
        o->gradient_operator = 2;
        o->corner_threshold = 0;
        o->orientation_min_strength = 0;
        o->extra_orientation_ratio = 0;
        o->border_margin = 9;
        const std::vector<int32_t> across = profileOf(n, c.centreX, c.cx);
        const std::vector<int32_t> down = profileOf(n, c.centreY, c.cy);
        Work work(alloc_extract(nullptr));
        work->width = n;
        work->height = n;
        work->mask = G3CAllocByteImage(n, n);
        work->smoothed = matrix_create(n, n);
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                work->smoothed->rows[y][x] = across[x] + down[y];
            }
        }
        Set set(feature_detection(work.get(), o.get()));
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->point_count, c.points);
        if (c.points == 1 && set->point_count == 1) {
            EXPECT_EQ(set->points[0].x, c.x);
            EXPECT_EQ(set->points[0].y, c.y);
            // The strongest candidate's.
            EXPECT_EQ(set->points[0].response, 256 * *std::max_element(c.cx.begin(), c.cx.end()) *
                                                   *std::max_element(c.cy.begin(), c.cy.end()));
        }
    }
}

// Extra orientations are copies of a point (its first 20 bytes but the angle)
// for further sectors at least the given share of the main one.
TEST(ExtractKeypoints, ExtraOrientationsCopyThePointWithTheirOwnAngle) {
    Option o = optionFor(19);
    const auto pixels = render(96, 96, dots(16));
    o->extra_orientation_ratio = 0;
    const Set single = detect(pixels, 96, 96, o.get());
    o->extra_orientation_ratio = 300;
    const Set multi = detect(pixels, 96, 96, o.get());
    ASSERT_GT(multi->point_count, single->point_count);
    ASSERT_LE(multi->point_count, 2 * single->point_count);
    for (int i = single->point_count; i < multi->point_count; ++i) {
        const g3_feature_point& copy = multi->points[i];
        bool found = false;
        for (int j = 0; j < single->point_count && !found; ++j) {
            const g3_feature_point& p = single->points[j];
            if (p.x == copy.x && p.y == copy.y) {
                found = true;
                EXPECT_EQ(copy.response, p.response);
                EXPECT_EQ(copy.polarity, p.polarity);
                EXPECT_NE(copy.angle, p.angle);
            }
        }
        EXPECT_TRUE(found) << i;
    }
}

// A work record over a given matrix: smoothed image and uniform gradients.
struct GradientField {
    GradientField(int w, int h, int32_t gx, int32_t gy)
        : m(makeMatrix(w, h)),
          dx(makeMatrix(w, h, std::vector<int32_t>(w * h, gx))),
          dy(makeMatrix(w, h, std::vector<int32_t>(w * h, gy))) {
        work.dx = dx.get();
        work.dy = dy.get();
        work.smoothed = m.get();
        work.width = w;
        work.height = h;
    }
    MatrixPtr m;
    MatrixPtr dx;
    MatrixPtr dy;
    extract_work work{};
};

TEST(ExtractAngle, DominantSectorOfAUniformField) {
    const struct {
        int32_t gx, gy;
        int minStrength;
        int angle;
    } cases[] = {
        {300, 0, 0, 0},    {0, 300, 0, 90},      {-300, -300, 0, 225}, {300, -173, 0, 330},
        {-40, 500, 0, 95}, {300, 0, 100000, -1}, {0, 0, 0, -1},
    };
    for (const auto& c : cases) {
        GradientField f(40, 40, c.gx, c.gy);
        std::vector<int32_t> sums(2 * (45 + 8), 0);
        std::vector<orientation_sector> histogram(45);
        int angle = 99;
        const int best = compute_feature_angle(20, 20, &angle, &f.work, 2, histogram.data(),
                                               &c.minStrength, sums.data(), 45, 8, 3);
        SCOPED_TRACE(std::to_string(c.gx) + "," + std::to_string(c.gy));
        EXPECT_NEAR(angle, c.angle, c.angle < 0 ? 0 : 1);
        if (c.gx != 0 || c.gy != 0) {
            // Every sample has the field's direction; the strongest window is the
            // first of those that hold its bin.
            const int bin = g3_atan2(c.gy, c.gx) >> 3;
            if (c.minStrength == 0) {
                EXPECT_EQ(angle, g3_atan2(c.gy, c.gx));
            }
            EXPECT_EQ(best, bin >= 7 ? bin - 7 : 0);
            EXPECT_EQ(histogram[best].strength, histogram[bin].strength);
            EXPECT_GT(histogram[best].strength, histogram[(bin + 1) % 45].strength);
        }
    }
}

// Near the image edge samples go missing: a corner point revokes itself.
TEST(ExtractAngle, SamplesOutsideTheImageAreSkipped) {
    GradientField f(40, 40, 300, 0);
    std::vector<int32_t> inside(2 * 53, 0);
    std::vector<int32_t> corner(2 * 53, 0);
    int angle = 0;
    const int none = 0;
    compute_feature_angle(20, 20, &angle, &f.work, 2, nullptr, &none, inside.data(), 45, 8, 3);
    compute_feature_angle(0, 0, &angle, &f.work, 2, nullptr, &none, corner.data(), 45, 8, 3);
    EXPECT_EQ(angle, 0);
    EXPECT_GT(inside[0], corner[0]);
    EXPECT_GT(corner[0], 0);
}

// The descriptor's context over the matrices of a work record.
descriptor_context contextOf(const extract_work& w) {
    return descriptor_context{{w.smoothed, w.dx, w.dy},
                              nullptr,
                              static_cast<uint16_t>(w.width),
                              static_cast<uint16_t>(w.height),
                              nullptr};
}

struct Ramp {
    Ramp() : field(48, 48, 16, 0) {
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 48; ++x) {
                field.m->rows[y][x] = 100 * x;
            }
        }
    }
    GradientField field;
};

int bitCount(const g3_feature_point& p, int firstBit, int bits) {
    int n = 0;
    for (int b = firstBit; b < firstBit + bits; ++b) {
        n += (p.descriptor[b >> 3] >> (b & 7)) & 1;
    }
    return n;
}

// On a ramp rising along x, a point facing +x sees its cells grow along the
// frame's first axis: no cell is below an earlier one. Facing -x every pair of
// cells from different rows of cells sets its bit: 4, 27 and 96 bits on the three
// levels, the first level's bits 1 to 4.
TEST(ExtractDescriptor, BitsCompareCellsInTheFramesOrder) {
    Ramp ramp;
    Option o = optionFor(19);
    const descriptor_context ctx = contextOf(ramp.field.work);
    g3_feature_point facing = feature_util::point(24, 24, 0);
    get_feature_data(&facing, &ctx, 24 << 16, 24 << 16, o.get());
    ASSERT_EQ(facing.angle, 0);
    EXPECT_EQ(bitCount(facing, 0, 486), 0);

    g3_feature_point away = feature_util::point(24, 24, 180);
    std::memset(away.descriptor, 0xFF, sizeof away.descriptor);
    get_feature_data(&away, &ctx, 24 << 16, 24 << 16, o.get());
    ASSERT_EQ(away.angle, 180);
    EXPECT_EQ(away.descriptor[0], 0x1E);
    EXPECT_EQ(bitCount(away, 0, 18), 4);
    EXPECT_EQ(bitCount(away, 18, 108), 27);
    EXPECT_EQ(bitCount(away, 126, 360), 96);
    EXPECT_EQ(bitCount(away, 486, 512 - 486), 0);
}

TEST(ExtractDescriptor, ChannelCountSetsTheLength) {
    Ramp ramp;
    Option o = optionFor(19);
    const descriptor_context ctx = contextOf(ramp.field.work);
    const struct {
        int channels;
        int bits;
    } cases[] = {{1, 162}, {2, 324}, {3, 486}};
    for (const auto& c : cases) {
        o->descriptor_type = c.channels;
        g3_feature_point p = feature_util::point(24, 24, 180);
        get_feature_data(&p, &ctx, 24 << 16, 24 << 16, o.get());
        EXPECT_EQ(bitCount(p, 0, c.bits), 4 + 27 + 96) << c.channels;
        EXPECT_EQ(bitCount(p, c.bits, 512 - c.bits), 0) << c.channels;
    }
}

TEST(ExtractDescriptor, APatternMostlyOutsideTheImageRevokesThePoint) {
    Ramp ramp;
    Option o = optionFor(19);
    const descriptor_context ctx = contextOf(ramp.field.work);
    for (const int bilinear : {0, 1}) {
        o->legacy_switch_b = bilinear;
        g3_feature_point edge = feature_util::point(3, 24, 0);
        get_feature_data(&edge, &ctx, 3 << 16, 24 << 16, o.get());
        EXPECT_EQ(edge.angle, -1);
        g3_feature_point inside = feature_util::point(10, 24, 90);
        get_feature_data(&inside, &ctx, 10 << 16, 24 << 16, o.get());
        EXPECT_EQ(inside.angle, 90);
    }
}

// The network descriptor hands a rotated patch of the byte image to the option's
// adapter.
std::vector<unsigned char> g_patch;
int g_patchSide = 0;

void recordingAdapter(const unsigned char* patch, int side, const void*, unsigned char* out,
                      void* workspace) {
    g_patch.assign(patch, patch + side * side);
    g_patchSide = side;
    out[0] = workspace != nullptr ? 0xA5 : 0x5A;
}

TEST(ExtractDescriptor, NetworkDescriptorSamplesARotatedPatch) {
    const int w = 60;
    const int h = 50;
    std::vector<unsigned char> pixels = render(w, h, [](int x, int y) { return x + 3 * y; });
    std::vector<unsigned char*> rows(h);
    for (int y = 0; y < h; ++y) {
        rows[y] = pixels.data() + y * w;
    }
    Option o = optionFor(19);
    o->ml_descriptor = 1;
    o->descriptor_adapter = recordingAdapter;
    int workspace = 0;
    const descriptor_context ctx{{nullptr, nullptr, nullptr},
                                 rows.data(),
                                 static_cast<uint16_t>(w),
                                 static_cast<uint16_t>(h),
                                 &workspace};
    g3_feature_point p = feature_util::point(30, 25, 90);
    get_feature_data_ML(&p, &ctx, 30 << 16, 25 << 16, o.get());
    ASSERT_EQ(p.angle, 90);
    ASSERT_EQ(g_patchSide, 18);
    EXPECT_EQ(p.descriptor[0], 0xA5);
    // Facing +y: a patch row runs down the image, the next row one column left.
    for (int i = 0; i < 18; ++i) {
        for (int j = 0; j < 18; ++j) {
            const int x = 30 + 9 - i;
            const int y = 25 - 9 + j;
            ASSERT_EQ(g_patch[i * 18 + j], pixels[y * w + x]) << i << "," << j;
        }
    }
    g3_feature_point edge = feature_util::point(2, 25, 0);
    get_feature_data_ML(&edge, &ctx, 2 << 16, 25 << 16, o.get());
    EXPECT_EQ(edge.angle, -1);
    o->descriptor_adapter = nullptr;
    g3_feature_point unbound = feature_util::point(30, 25, 0);
    get_feature_data_ML(&unbound, &ctx, 30 << 16, 25 << 16, o.get());
    EXPECT_EQ(unbound.angle, -1);
}

TEST(ExtractDescriptor, RotatedCropsOfTheSourceImage) {
    const int w = 20;
    std::vector<unsigned char> pixels = render(w, w, [](int x, int y) { return x + 10 * y; });
    std::vector<unsigned char*> rows(w);
    for (int y = 0; y < w; ++y) {
        rows[y] = pixels.data() + y * w;
    }
    rotate_crop straight{6, 10 << 16, 10 << 16, 65536, 0, nullptr};
    ASSERT_EQ(rotate_crop_img_region_u8(rows.data(), w, w, &straight), 0);
    rotate_crop quarter{6, 10 << 16, 10 << 16, 0, 65536, nullptr};
    ASSERT_EQ(rotate_crop_img_region_u8(rows.data(), w, w, &quarter), 0);
    rotate_crop corner{6, 1 << 16, 1 << 16, 65536, 0, nullptr};
    ASSERT_EQ(rotate_crop_img_region_u8(rows.data(), w, w, &corner), 0);
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j) {
            EXPECT_EQ(straight.patch[i][j], pixels[(7 + i) * w + 7 + j]);
            EXPECT_EQ(quarter.patch[i][j], pixels[(7 + j) * w + 13 - i]);
            EXPECT_EQ(corner.patch[i][j], i >= 2 && j >= 2 ? pixels[(i - 2) * w + j - 2] : 0);
        }
    }
    G3FreeImage(straight.patch);
    G3FreeImage(quarter.patch);
    G3FreeImage(corner.patch);
}

}  // namespace
